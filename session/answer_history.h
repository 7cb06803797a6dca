// The answers a session took lately, kept as digests, so that a copy of one that the network
// duplicated is known for what it is when it arrives while a later request waits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "protocol/lan_frame.h"

namespace tovrin {

constexpr std::size_t ANSWER_HISTORY_SIZE = 64;

struct AnswerHistory {
    std::array<std::uint64_t, ANSWER_HISTORY_SIZE> digests{};
    std::size_t next = 0;  // the slot the next answer takes
};

// Whether a datagram of the same bytes was taken among the last ANSWER_HISTORY_SIZE answers.
bool taken_before(const AnswerHistory& history, const ReplyBuffer& reply);
void remember_answer(AnswerHistory& history, const ReplyBuffer& reply);

}  // namespace tovrin
