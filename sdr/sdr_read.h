// The SDR repository read through the session's exchange, run from the connected loop: Get SDR
// Repository Info for its time stamps (nothing more is read while the front end's copy is current),
// Reserve SDR Repository, then every record by the chain of next record IDs, each read in pieces,
// header first.
#pragma once

#include <cstdint>

#include "session/session.h"

namespace tovrin {

// The first piece of a record's body asked for; a BMC that cannot return that many bytes (CAh) is
// asked for half as many from then on.
constexpr std::uint8_t SDR_FIRST_PIECE = 32;
// Reservations lost (C5h) in a row, each followed by a new one, before the read gives up.
constexpr int SDR_RESERVATION_TRIES = 3;
constexpr std::uint16_t SDR_FIRST_RECORD = 0x0000;
constexpr std::uint16_t SDR_LAST_RECORD = 0xFFFF;  // as a next record ID: none follows

// Hands the repository to control->sdr_sink and ends with UM_SDR_READ. Returns true while the
// session goes on (a repository the BMC refuses to give is said on the status line and read as
// incomplete), false when the session is lost.
bool read_sdr_repository(Session& session);

}  // namespace tovrin
