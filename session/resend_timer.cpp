#include "session/resend_timer.h"

#include <algorithm>

namespace tovrin {

void take_round_trip(ResendTimer& timer, microseconds round_trip) {
    if (timer.smoothed.count() == 0) {
        timer.smoothed = std::max(round_trip, microseconds(1));
        timer.variation = round_trip / 2;
        return;
    }
    const microseconds error =
        round_trip > timer.smoothed ? round_trip - timer.smoothed : timer.smoothed - round_trip;
    timer.variation = (3 * timer.variation + error) / 4;
    timer.smoothed = std::max((7 * timer.smoothed + round_trip) / 8, microseconds(1));
}

milliseconds resend_interval(const ResendTimer& timer, int transmission) {
    milliseconds interval = RESEND_FIRST_FLOORS * timer.floor;
    if (timer.smoothed.count() != 0) {
        interval = std::max(std::chrono::ceil<milliseconds>(timer.smoothed + 4 * timer.variation),
                            timer.floor);
    }
    for (int i = 1; i < transmission && interval < RESEND_CEILING; ++i) {
        interval *= 2;
    }
    return std::min(interval, RESEND_CEILING);
}

}  // namespace tovrin
