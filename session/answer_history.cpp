#include "session/answer_history.h"

#include <algorithm>

namespace tovrin {

namespace {

// FNV-1a over the datagram; never 0, which marks an empty slot.
std::uint64_t digest_of(const ReplyBuffer& reply) {
    std::uint64_t digest = 0xCBF29CE484222325;
    const std::size_t length = std::min(reply.length, reply.bytes.size());
    for (std::size_t i = 0; i < length; ++i) {
        digest = (digest ^ reply.bytes[i]) * 0x100000001B3;
    }
    return digest == 0 ? 1 : digest;
}

}  // namespace

bool taken_before(const AnswerHistory& history, const ReplyBuffer& reply) {
    const std::uint64_t digest = digest_of(reply);
    return std::find(history.digests.begin(), history.digests.end(), digest) !=
           history.digests.end();
}

void remember_answer(AnswerHistory& history, const ReplyBuffer& reply) {
    history.digests[history.next] = digest_of(reply);
    history.next = (history.next + 1) % ANSWER_HISTORY_SIZE;
}

}  // namespace tovrin
