// The RMCP+ handshake readers on any datagram: the Open Session Response, RAKP Message 2 and RAKP
// Message 4, each read as the answer to the console's message of the same logon. A reader that
// does not accept a datagram leaves the logon as it was.
//
// Input: a choice byte (bit 0: cipher suite 17 instead of 3; bit 1: first re-compute the datagram's
// key exchange code and integrity check value, which a fuzzer cannot forge, so that the paths
// behind them are reached), the message tag, then the datagram.
#include <cstring>

#include "protocol/crypto.h"
#include "protocol/rmcp_plus.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/protocol/rmcp_plus_vectors.h"

namespace tovrin::fuzz {

namespace {

constexpr std::uint8_t CHOICE_SUITE_17 = 0x01;
constexpr std::uint8_t CHOICE_RECOMPUTE = 0x02;

// Where the handshake's payload fields stand in a datagram outside a session: the payload starts
// after the 16-byte RMCP and session header; in RAKP 2 the BMC's random number, GUID and key
// exchange code follow the tag, status, two reserved bytes and the console's session ID, in RAKP 4
// the integrity check value follows them.
constexpr std::size_t PAYLOAD_POSITION = 16;
constexpr std::size_t RAKP_2_RANDOM_POSITION = PAYLOAD_POSITION + 8;
constexpr std::size_t RAKP_2_GUID_POSITION = RAKP_2_RANDOM_POSITION + RAKP_RANDOM_SIZE;
constexpr std::size_t RAKP_2_CODE_POSITION = RAKP_2_GUID_POSITION + BMC_GUID_SIZE;
constexpr std::size_t RAKP_4_CODE_POSITION = PAYLOAD_POSITION + 8;

// The logon as each reader finds it, the RMCP+ vectors' one: after Open Session Request, after
// RAKP 1 (the BMC's session ID known), after RAKP 3 (its random number and GUID known, the keys
// derived). The vectors' datagrams are then answers these readers accept.
struct Logons {
    RmcpPlusLogon open;
    RmcpPlusLogon rakp_1;
    RmcpPlusLogon rakp_3;
    SessionKeys keys;

    explicit Logons(CipherSuite suite) {
        namespace v = rmcp_plus_vectors;
        open.suite = suite;
        open.console_session_id = v::CONSOLE_SESSION_ID;
        hex_bytes(v::CONSOLE_RANDOM, open.console_random, RAKP_RANDOM_SIZE);
        open.role = v::ROLE;
        open.user_name_length = sizeof v::USER_NAME - 1;
        std::memcpy(open.user_name, v::USER_NAME, open.user_name_length);
        std::memcpy(open.password, v::PASSWORD, sizeof v::PASSWORD - 1);
        rakp_1 = open;
        rakp_1.bmc_session_id = v::BMC_SESSION_ID;
        rakp_3 = rakp_1;
        hex_bytes(v::BMC_RANDOM, rakp_3.bmc_random, RAKP_RANDOM_SIZE);
        hex_bytes(v::BMC_GUID, rakp_3.bmc_guid, BMC_GUID_SIZE);
        FUZZ_EXPECT(derive_session_keys(rakp_3, keys));
    }
};

ByteView view(const void* bytes, std::size_t length) {
    return ByteView(static_cast<const std::uint8_t*>(bytes), length);
}

std::uint8_t le_byte(std::uint32_t value, int i) {
    return static_cast<std::uint8_t>(value >> (8 * i));
}

// RAKP 2's code: HMAC under the password of both session IDs, both random numbers, the BMC's GUID,
// the role and the user name, with the random number and GUID the datagram carries.
void recompute_rakp_2_code(const Logons& logons, ReplyBuffer& reply) {
    const RmcpPlusLogon& logon = logons.rakp_1;
    const HmacHash hash = rakp_hash(logon.suite);
    if (reply.length < RAKP_2_CODE_POSITION + hmac_size(hash)) {
        return;
    }
    const std::uint8_t ids[8] = {
        le_byte(logon.console_session_id, 0), le_byte(logon.console_session_id, 1),
        le_byte(logon.console_session_id, 2), le_byte(logon.console_session_id, 3),
        le_byte(logon.bmc_session_id, 0),     le_byte(logon.bmc_session_id, 1),
        le_byte(logon.bmc_session_id, 2),     le_byte(logon.bmc_session_id, 3)};
    const std::uint8_t role[2] = {logon.role, logon.user_name_length};
    std::uint8_t code[LARGEST_DIGEST_SIZE];
    // The key's zero bytes after the text change nothing: HMAC pads a short key with zeros.
    FUZZ_EXPECT(hmac_digest(hash, view(logon.password, sizeof logon.password),
                            {view(ids, 8), view(logon.console_random, RAKP_RANDOM_SIZE),
                             view(&reply.bytes[RAKP_2_RANDOM_POSITION], RAKP_RANDOM_SIZE),
                             view(&reply.bytes[RAKP_2_GUID_POSITION], BMC_GUID_SIZE), view(role, 2),
                             view(logon.user_name, logon.user_name_length)},
                            code));
    std::memcpy(&reply.bytes[RAKP_2_CODE_POSITION], code, hmac_size(hash));
}

// RAKP 4's integrity check value: HMAC under the session integrity key of the console's random
// number, the BMC's session ID and GUID, cut to the suite's integrity code size.
void recompute_rakp_4_code(const Logons& logons, ReplyBuffer& reply) {
    const RmcpPlusLogon& logon = logons.rakp_3;
    const std::size_t size = integrity_code_size(logon.suite);
    if (reply.length < RAKP_4_CODE_POSITION + size) {
        return;
    }
    const std::uint8_t id[4] = {le_byte(logon.bmc_session_id, 0), le_byte(logon.bmc_session_id, 1),
                                le_byte(logon.bmc_session_id, 2), le_byte(logon.bmc_session_id, 3)};
    std::uint8_t code[LARGEST_DIGEST_SIZE];
    const HmacHash hash = rakp_hash(logon.suite);
    FUZZ_EXPECT(hmac_digest(hash, view(logons.keys.sik, hmac_size(hash)),
                            {view(logon.console_random, RAKP_RANDOM_SIZE), view(id, 4),
                             view(logon.bmc_guid, BMC_GUID_SIZE)},
                            code));
    std::memcpy(&reply.bytes[RAKP_4_CODE_POSITION], code, size);
}

bool same_logon(const RmcpPlusLogon& a, const RmcpPlusLogon& b) {
    return a.suite == b.suite && a.console_session_id == b.console_session_id &&
           a.bmc_session_id == b.bmc_session_id &&
           std::memcmp(a.console_random, b.console_random, RAKP_RANDOM_SIZE) == 0 &&
           std::memcmp(a.bmc_random, b.bmc_random, RAKP_RANDOM_SIZE) == 0 &&
           std::memcmp(a.bmc_guid, b.bmc_guid, BMC_GUID_SIZE) == 0 && a.role == b.role &&
           std::memcmp(a.user_name, b.user_name, RMCP_PLUS_USER_NAME_LIMIT) == 0 &&
           a.user_name_length == b.user_name_length &&
           std::memcmp(a.password, b.password, sizeof a.password) == 0;
}

// A reader's promises about what it leaves: the logon changed only when it accepts, the status
// the BMC's only when it refused and 0 otherwise, whatever it held before.
constexpr std::uint8_t STALE_STATUS = 0xEE;

void expect_kept(HandshakeReply result, const RmcpPlusLogon& before, const RmcpPlusLogon& after,
                 std::uint8_t status) {
    if (result != HandshakeReply::ACCEPTED) {
        FUZZ_EXPECT(same_logon(before, after));
    }
    if (result != HandshakeReply::REFUSED) {
        FUZZ_EXPECT(status == 0);
    }
}

}  // namespace

}  // namespace tovrin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovrin;
    using namespace tovrin::fuzz;
    static const Logons suite_3(CipherSuite::SUITE_3);
    static const Logons suite_17(CipherSuite::SUITE_17);
    std::uint8_t choice = 0;
    std::uint8_t tag = 0;
    if (!take_choice(data, size, choice) || !take_choice(data, size, tag)) {
        return 0;
    }
    const Logons& logons = (choice & CHOICE_SUITE_17) != 0 ? suite_17 : suite_3;

    {
        PoisonedReply poisoned(data, size);
        RmcpPlusLogon logon = logons.open;
        std::uint8_t status = STALE_STATUS;
        const HandshakeReply result =
            read_open_session_response(poisoned.reply, tag, logon, status);
        expect_kept(result, logons.open, logon, status);
    }
    {
        PoisonedReply poisoned(data, size);
        if ((choice & CHOICE_RECOMPUTE) != 0) {
            recompute_rakp_2_code(logons, poisoned.reply);
        }
        RmcpPlusLogon logon = logons.rakp_1;
        std::uint8_t status = STALE_STATUS;
        const HandshakeReply result = read_rakp_2(poisoned.reply, tag, logon, status);
        expect_kept(result, logons.rakp_1, logon, status);
    }
    {
        PoisonedReply poisoned(data, size);
        if ((choice & CHOICE_RECOMPUTE) != 0) {
            recompute_rakp_4_code(logons, poisoned.reply);
        }
        std::uint8_t status = STALE_STATUS;
        const HandshakeReply result =
            read_rakp_4(poisoned.reply, tag, logons.rakp_3, logons.keys, status);
        expect_kept(result, logons.rakp_3, logons.rakp_3, status);
    }
    return 0;
}
