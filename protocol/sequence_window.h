// The peer's session sequence numbers seen so far, so that a replayed or duplicated datagram is
// told from a new one: a number is new when it is above the highest taken, or below it inside the
// window and not taken yet.
#pragma once

#include <cstdint>

namespace tovrin {

constexpr std::uint32_t RMCP_PLUS_SEQUENCE_WINDOW = 32;
// IPMI v1.5 lets a receiver take a number up to eight below the highest it has seen.
constexpr std::uint32_t IPMI_V15_SEQUENCE_WINDOW = 8;

struct SequenceWindow {
    std::uint32_t width = RMCP_PLUS_SEQUENCE_WINDOW;  // at most 32
    std::uint32_t highest = 0;                        // 0 until the first number is taken
    std::uint32_t seen = 0;                           // bit n: highest - n was taken
};

// 0 is never new: IPMI keeps it for datagrams outside a session.
bool sequence_is_new(const SequenceWindow& window, std::uint32_t sequence);
void take_sequence(SequenceWindow& window, std::uint32_t sequence);

}  // namespace tovrin
