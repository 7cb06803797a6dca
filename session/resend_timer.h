// How long the exchange waits for an answer before it sends the request again. It follows the
// round trips measured in this session (as TCP's retransmission timer does: the smoothed round
// trip plus four times its variation), never below a floor (RESEND_FLOOR_MS unless a test sets
// another), so that a BMC that answers slowly is not hurried, and doubles with each silent
// transmission of the same request up to RESEND_CEILING. Before anything has been measured it is
// ten times the floor.
#pragma once

#include <chrono>

#include "session/worker_control.h"

namespace tovrin {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr int RESEND_FIRST_FLOORS = 10;
constexpr milliseconds RESEND_CEILING{4000};

struct ResendTimer {
    milliseconds floor{RESEND_FLOOR_MS};
    microseconds smoothed{0};  // 0: nothing measured yet
    microseconds variation{0};
};

// A round trip of a request that was sent once and answered.
void take_round_trip(ResendTimer& timer, microseconds round_trip);

// The wait after the `transmission`th sending of a request (1 for the first).
milliseconds resend_interval(const ResendTimer& timer, int transmission);

}  // namespace tovrin
