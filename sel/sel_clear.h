// The SEL clear: reserve the log, start the erase and poll its status until the controller reports
// it finished, run from the connected loop.
#pragma once

#include <cstdint>

#include "protocol/lan_frame.h"
#include "session/session.h"

namespace tovrin {

// True when a checked Clear SEL reply reports the erase done: progress bits 3-0 equal 1h, or
// completion code C5h (the reservation ended because the log was erased).
bool erase_finished(const ReplyBuffer& reply);

// Reports UM_SEL_CLEARED (nothing when the user disconnected meanwhile) and returns true while the
// session goes on; false when the session is lost.
bool clear_sel(Session& session);

// The steps of a clear, for a procedure that holds its reservation while it checks the log.
struct SelReservation {
    std::uint8_t low = 0;
    std::uint8_t high = 0;
};

// False when the session is lost (said on the status line).
bool reserve_sel(Session& session, SelReservation& reservation);

enum class EraseStart { STARTED, CANCELLED, SESSION_LOST };

// Sends the initiating Clear SEL request. CANCELLED: refused with C5h, the reservation is gone.
EraseStart start_erase(Session& session, SelReservation reservation);

// Polls the erase that start_erase began until it is done, then reports UM_SEL_CLEARED (nothing
// when the user disconnected meanwhile). False when the session is lost.
bool finish_erase(Session& session);

}  // namespace tovrin
