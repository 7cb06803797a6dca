// The log's own bookkeeping (Get SEL Info): how many records it holds and when it last took one in
// or was erased. Every controller keeps it, so it tells whether the log stood still between two
// looks.
#pragma once

#include <cstdint>

#include "session/session.h"

namespace tovrin {

struct SelInfo {
    std::uint16_t entries = 0;
    std::uint32_t last_addition = 0;  // time stamps as the controller keeps them
    std::uint32_t last_erase = 0;
    bool operator==(const SelInfo&) const = default;
};

enum class InfoOutcome { READ, REFUSED, SESSION_LOST };

// REFUSED: the controller refused the request or answered it short; the status line says why.
InfoOutcome read_sel_info(Session& session, SelInfo& info);

}  // namespace tovrin
