#include "protocol/sequence_window.h"

namespace tovrin {

bool sequence_is_new(const SequenceWindow& window, std::uint32_t sequence) {
    if (sequence == 0) {
        return false;
    }
    if (window.highest == 0 || sequence > window.highest) {
        return true;
    }
    const std::uint32_t below = window.highest - sequence;
    return below < window.width && (window.seen & (1U << below)) == 0;
}

void take_sequence(SequenceWindow& window, std::uint32_t sequence) {
    if (window.highest == 0) {
        window.highest = sequence;
        window.seen = 1;
    } else if (sequence > window.highest) {
        const std::uint32_t shift = sequence - window.highest;
        window.seen = shift >= window.width ? 1U : (window.seen << shift) | 1U;
        window.highest = sequence;
    } else {
        window.seen |= 1U << (window.highest - sequence);
    }
}

}  // namespace tovrin
