// Opening an RMCP+ session datagram from any bytes, under fixed session keys. A datagram that is
// dropped leaves the reply and the session as they were; one that is taken is rewritten into the
// plain layout with its message inside the rewritten length, and the same datagram a second time is
// a replay and dropped.
//
// Input: a choice byte (bit 0: cipher suite 17 instead of 3; bit 1: first re-compute the
// datagram's integrity code under the session's K1, which a fuzzer cannot forge, so that the
// decryption, the pad and the sequence window are reached), the window as the session holds it (the
// highest sequence number seen and the bits of those below it, four bytes each, least significant
// first), then the datagram.
#include <cstring>

#include "protocol/crypto.h"
#include "protocol/rmcp_plus.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/protocol/rmcp_plus_vectors.h"

namespace tovrin::fuzz {

namespace {

constexpr std::uint8_t CHOICE_SUITE_17 = 0x01;
constexpr std::uint8_t CHOICE_RECOMPUTE = 0x02;

// The integrity code covers the datagram from the authentication type byte to its own start.
constexpr std::size_t INTEGRITY_START = 4;

// The RMCP+ vectors' session, whose reply datagrams this session takes.
RmcpPlusSession make_session(CipherSuite suite) {
    namespace v = rmcp_plus_vectors;
    const v::SuiteVectors& vectors = suite == CipherSuite::SUITE_17 ? v::SUITE_17 : v::SUITE_3;
    const std::size_t key_size = hmac_size(rakp_hash(suite));
    RmcpPlusSession session;
    session.suite = suite;
    session.console_session_id = v::CONSOLE_SESSION_ID;
    session.bmc_session_id = v::BMC_SESSION_ID;
    hex_bytes(vectors.sik, session.keys.sik, key_size);
    hex_bytes(vectors.k1, session.keys.k1, key_size);
    hex_bytes(vectors.k2, session.keys.k2, key_size);
    return session;
}

bool take_word(const std::uint8_t*& data, std::size_t& size, std::uint32_t& word) {
    if (size < 4) {
        return false;
    }
    word = 0;
    for (int i = 3; i >= 0; --i) {
        word = word << 8 | data[i];
    }
    data += 4;
    size -= 4;
    return true;
}

void recompute_integrity_code(const RmcpPlusSession& session, ReplyBuffer& reply) {
    const std::size_t size = integrity_code_size(session.suite);
    if (reply.length < INTEGRITY_START + size) {
        return;
    }
    const std::size_t covered = reply.length - size;
    const HmacHash hash = rakp_hash(session.suite);
    std::uint8_t code[LARGEST_DIGEST_SIZE];
    FUZZ_EXPECT(hmac_digest(hash, ByteView(session.keys.k1, hmac_size(hash)),
                            {ByteView(&reply.bytes[INTEGRITY_START], covered - INTEGRITY_START)},
                            code));
    std::memcpy(&reply.bytes[covered], code, size);
}

bool same_session(const RmcpPlusSession& a, const RmcpPlusSession& b) {
    return a.suite == b.suite && a.console_session_id == b.console_session_id &&
           a.bmc_session_id == b.bmc_session_id &&
           std::memcmp(&a.keys, &b.keys, sizeof a.keys) == 0 &&
           a.inbound.highest == b.inbound.highest && a.inbound.seen == b.inbound.seen;
}

bool same_reply(const ReplyBuffer& a, const ReplyBuffer& b) {
    return a.length == b.length && a.bytes == b.bytes;
}

}  // namespace

}  // namespace tovrin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovrin;
    using namespace tovrin::fuzz;
    std::uint8_t choice = 0;
    std::uint32_t highest = 0;
    std::uint32_t seen = 0;
    if (!take_choice(data, size, choice) || !take_word(data, size, highest) ||
        !take_word(data, size, seen)) {
        return 0;
    }
    RmcpPlusSession session = make_session((choice & CHOICE_SUITE_17) != 0 ? CipherSuite::SUITE_17
                                                                           : CipherSuite::SUITE_3);
    // As a session holds it: nothing seen before the first datagram, and the highest among those
    // seen.
    session.inbound.highest = highest;
    session.inbound.seen = highest == 0 ? 0 : seen | 1;

    PoisonedReply poisoned(data, size);
    if ((choice & CHOICE_RECOMPUTE) != 0) {
        recompute_integrity_code(session, poisoned.reply);
    }
    poisoned.unpoison();
    const ReplyBuffer datagram = poisoned.reply;
    const RmcpPlusSession before = session;
    poisoned.poison();

    const bool taken = unwrap_ipmi_message(session, poisoned.reply);
    poisoned.unpoison();
    const ReplyBuffer& reply = poisoned.reply;
    if (!taken) {
        FUZZ_EXPECT(same_reply(reply, datagram));
        FUZZ_EXPECT(same_session(session, before));
        return 0;
    }
    FUZZ_EXPECT(reply.length <= datagram.length);
    FUZZ_EXPECT(reply.length > 13 && reply.bytes[4] == 0x00);
    FUZZ_EXPECT(14 + static_cast<std::size_t>(reply.bytes[13]) <= reply.length);
    std::uint32_t console_id = 0;
    for (int i = 3; i >= 0; --i) {
        console_id = console_id << 8 | reply.bytes[9 + i];
    }
    FUZZ_EXPECT(console_id == session.console_session_id);
    // The opened reply goes on to the same readers as any other: past its new length is poison too.
    poisoned.poison();
    check_reply(reply, CHECK_FULL);

    poisoned.unpoison();
    poisoned.reply = datagram;
    poisoned.poison();
    FUZZ_EXPECT(!unwrap_ipmi_message(session, poisoned.reply));
    return 0;
}
