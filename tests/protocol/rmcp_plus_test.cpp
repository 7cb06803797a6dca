#include "protocol/rmcp_plus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/protocol/rmcp_plus_vectors.h"
#include "tests/support/hex_bytes.h"

namespace tovrin {
namespace {

namespace v = rmcp_plus_vectors;
using testing::Bytes;
using testing::from_hex;

template <std::size_t N>
void copy_hex(const char* text, std::uint8_t (&to)[N]) {
    const Bytes bytes = from_hex(text);
    ASSERT_LE(bytes.size(), N);
    std::copy(bytes.begin(), bytes.end(), to);
}

Bytes bytes_of(const WireDatagram& datagram) {
    return Bytes(datagram.bytes.begin(), datagram.bytes.begin() + datagram.length);
}

Bytes bytes_of(const ReplyBuffer& reply) {
    return Bytes(reply.bytes.begin(), reply.bytes.begin() + reply.length);
}

ReplyBuffer reply_of(const Bytes& datagram) {
    ReplyBuffer reply;
    // Whatever an earlier datagram left past the end must never be read as this one's bytes.
    reply.bytes.fill(0xEE);
    std::copy(datagram.begin(), datagram.end(), reply.bytes.begin());
    reply.length = datagram.size();
    return reply;
}

struct SuiteCase {
    CipherSuite suite;
    const v::SuiteVectors* vectors;
    const char* name;
};

const SuiteCase SUITES[] = {
    {CipherSuite::SUITE_3, &v::SUITE_3, "suite_3"},
    {CipherSuite::SUITE_17, &v::SUITE_17, "suite_17"},
};

// The console's side of the fixed logon before the BMC has answered anything.
RmcpPlusLogon fresh_logon(CipherSuite suite) {
    RmcpPlusLogon logon;
    logon.suite = suite;
    logon.console_session_id = v::CONSOLE_SESSION_ID;
    logon.role = v::ROLE;
    copy_hex(v::CONSOLE_RANDOM, logon.console_random);
    logon.user_name_length = static_cast<std::uint8_t>(std::strlen(v::USER_NAME));
    std::memcpy(logon.user_name, v::USER_NAME, logon.user_name_length);
    std::memcpy(logon.password, v::PASSWORD, std::strlen(v::PASSWORD));
    return logon;
}

// The same after the Open Session Response and RAKP 2 were taken.
RmcpPlusLogon answered_logon(CipherSuite suite) {
    RmcpPlusLogon logon = fresh_logon(suite);
    logon.bmc_session_id = v::BMC_SESSION_ID;
    copy_hex(v::BMC_RANDOM, logon.bmc_random);
    copy_hex(v::BMC_GUID, logon.bmc_guid);
    return logon;
}

SessionKeys keys_of(const v::SuiteVectors& vectors) {
    SessionKeys keys;
    copy_hex(vectors.sik, keys.sik);
    copy_hex(vectors.k1, keys.k1);
    copy_hex(vectors.k2, keys.k2);
    return keys;
}

RmcpPlusSession open_session(const SuiteCase& suite) {
    RmcpPlusSession session;
    start_rmcp_plus_session(session, answered_logon(suite.suite), keys_of(*suite.vectors));
    return session;
}

template <std::size_t N>
bool same_bytes(const std::uint8_t (&a)[N], const std::uint8_t (&b)[N]) {
    return std::equal(a, a + N, b);
}

bool same_logon(const RmcpPlusLogon& a, const RmcpPlusLogon& b) {
    return a.suite == b.suite && a.console_session_id == b.console_session_id &&
           a.bmc_session_id == b.bmc_session_id && same_bytes(a.console_random, b.console_random) &&
           same_bytes(a.bmc_random, b.bmc_random) && same_bytes(a.bmc_guid, b.bmc_guid) &&
           a.role == b.role && same_bytes(a.user_name, b.user_name) &&
           a.user_name_length == b.user_name_length && same_bytes(a.password, b.password);
}

bool same_session(const RmcpPlusSession& a, const RmcpPlusSession& b) {
    return a.inbound.highest == b.inbound.highest && a.inbound.seen == b.inbound.seen &&
           a.console_session_id == b.console_session_id && a.bmc_session_id == b.bmc_session_id &&
           same_bytes(a.keys.sik, b.keys.sik) && same_bytes(a.keys.k1, b.keys.k1) &&
           same_bytes(a.keys.k2, b.keys.k2);
}

class RmcpPlusSuite : public ::testing::TestWithParam<SuiteCase> {};

INSTANTIATE_TEST_SUITE_P(RmcpPlus, RmcpPlusSuite, ::testing::ValuesIn(SUITES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(RmcpPlusSuite, KeysAndRakp3CodeMatchTheScript) {
    const SuiteCase& s = GetParam();
    const RmcpPlusLogon logon = answered_logon(s.suite);
    SessionKeys keys;
    ASSERT_TRUE(derive_session_keys(logon, keys));
    const std::size_t size = hmac_size(rakp_hash(s.suite));
    EXPECT_EQ(Bytes(keys.sik, keys.sik + size), from_hex(s.vectors->sik));
    EXPECT_EQ(Bytes(keys.k1, keys.k1 + size), from_hex(s.vectors->k1));
    EXPECT_EQ(Bytes(keys.k2, keys.k2 + size), from_hex(s.vectors->k2));

    WireDatagram out;
    ASSERT_TRUE(build_rakp_3(out, v::MESSAGE_TAG, logon));
    EXPECT_EQ(bytes_of(out), from_hex(s.vectors->rakp_3));
}

TEST_P(RmcpPlusSuite, RequestLayoutsMatchTheScript) {
    const SuiteCase& s = GetParam();
    WireDatagram out;
    build_open_session_request(out, v::MESSAGE_TAG, fresh_logon(s.suite));
    EXPECT_EQ(bytes_of(out), from_hex(s.vectors->open_session_request));

    RmcpPlusLogon logon = fresh_logon(s.suite);
    logon.bmc_session_id = v::BMC_SESSION_ID;
    build_rakp_1(out, v::MESSAGE_TAG, logon);
    EXPECT_EQ(bytes_of(out), from_hex(s.vectors->rakp_1));

    // An anonymous logon: the length byte 0 ends the message.
    logon.user_name_length = 0;
    build_rakp_1(out, v::MESSAGE_TAG, logon);
    Bytes expected = from_hex(s.vectors->rakp_1);
    expected.resize(expected.size() - std::strlen(v::USER_NAME));
    expected[14] = 28;
    expected.back() = 0;
    EXPECT_EQ(bytes_of(out), expected);
}

// The three readers behind one signature, each with the logon state it is called in.
enum class Reader { OPEN_SESSION_RESPONSE, RAKP_2, RAKP_4 };

struct ReaderRun {
    HandshakeReply reply;
    std::uint8_t status;
    RmcpPlusLogon logon;
};

ReaderRun run_reader(Reader reader, const SuiteCase& s, const Bytes& datagram) {
    const ReplyBuffer reply = reply_of(datagram);
    ReaderRun run{HandshakeReply::ACCEPTED, 0xAA, {}};
    switch (reader) {
        case Reader::OPEN_SESSION_RESPONSE:
            run.logon = fresh_logon(s.suite);
            run.reply = read_open_session_response(reply, v::MESSAGE_TAG, run.logon, run.status);
            break;
        case Reader::RAKP_2:
            run.logon = fresh_logon(s.suite);
            run.logon.bmc_session_id = v::BMC_SESSION_ID;
            run.reply = read_rakp_2(reply, v::MESSAGE_TAG, run.logon, run.status);
            break;
        case Reader::RAKP_4:
            run.logon = answered_logon(s.suite);
            run.reply =
                read_rakp_4(reply, v::MESSAGE_TAG, run.logon, keys_of(*s.vectors), run.status);
            break;
    }
    return run;
}

const char* datagram_of(Reader reader, const SuiteCase& s) {
    switch (reader) {
        case Reader::OPEN_SESSION_RESPONSE:
            return s.vectors->open_session_response;
        case Reader::RAKP_2:
            return s.vectors->rakp_2;
        case Reader::RAKP_4:
            return s.vectors->rakp_4;
    }
    return "";
}

void set_payload_length(Bytes& d, std::size_t length) {
    d[14] = static_cast<std::uint8_t>(length);
    d[15] = static_cast<std::uint8_t>(length >> 8);
}

struct ReaderCase {
    const char* name;
    std::vector<Reader> readers;
    std::function<void(Bytes&)> change;
    HandshakeReply expected;
    std::uint8_t status = 0;
};

const std::vector<Reader> ALL_READERS = {Reader::OPEN_SESSION_RESPONSE, Reader::RAKP_2,
                                         Reader::RAKP_4};

const ReaderCase READER_CASES[] = {
    {"as sent", ALL_READERS, [](Bytes&) {}, HandshakeReply::ACCEPTED},
    {"another tag", ALL_READERS, [](Bytes& d) { d[16] ^= 0x01; }, HandshakeReply::NOT_OURS},
    {"another console session ID", ALL_READERS, [](Bytes& d) { d[23] ^= 0x80; },
     HandshakeReply::NOT_OURS},
    {"another payload type", ALL_READERS, [](Bytes& d) { d[5] = PAYLOAD_RAKP_3; },
     HandshakeReply::NOT_OURS},
    {"encrypted bit set", ALL_READERS, [](Bytes& d) { d[5] |= 0x80; }, HandshakeReply::NOT_OURS},
    {"too short to tell", ALL_READERS, [](Bytes& d) { d.resize(23); }, HandshakeReply::NOT_OURS},
    {"refused in 8 bytes", ALL_READERS,
     [](Bytes& d) {
         d[17] = 0x0D;
         d.resize(24);
         set_payload_length(d, 8);
     },
     HandshakeReply::REFUSED, 0x0D},
    {"refused at full length", ALL_READERS, [](Bytes& d) { d[17] = 0x12; }, HandshakeReply::REFUSED,
     0x12},
    {"cut by one byte", ALL_READERS, [](Bytes& d) { d.pop_back(); }, HandshakeReply::MALFORMED},
    {"cut by one byte, length field to match", ALL_READERS,
     [](Bytes& d) {
         d.pop_back();
         set_payload_length(d, d.size() - 16);
     },
     HandshakeReply::MALFORMED},
    {"payload length past the datagram", ALL_READERS,
     [](Bytes& d) { set_payload_length(d, d.size() - 15); }, HandshakeReply::MALFORMED},
    {"no integrity algorithm",
     {Reader::OPEN_SESSION_RESPONSE},
     [](Bytes& d) { d[40] = 0x00; },
     HandshakeReply::MALFORMED},
    {"another authentication algorithm",
     {Reader::OPEN_SESSION_RESPONSE},
     [](Bytes& d) { d[32] = 0x02; },
     HandshakeReply::MALFORMED},
    {"no confidentiality",
     {Reader::OPEN_SESSION_RESPONSE},
     [](Bytes& d) { d[48] = 0x00; },
     HandshakeReply::MALFORMED},
    {"BMC session ID 0",
     {Reader::OPEN_SESSION_RESPONSE},
     [](Bytes& d) { std::fill(d.begin() + 24, d.begin() + 28, 0); },
     HandshakeReply::MALFORMED},
    {"key exchange code bit flipped",
     {Reader::RAKP_2},
     [](Bytes& d) { d.back() ^= 0x01; },
     HandshakeReply::BAD_CODE},
    {"BMC random bit flipped",
     {Reader::RAKP_2},
     [](Bytes& d) { d[24] ^= 0x40; },
     HandshakeReply::BAD_CODE},
    {"BMC GUID bit flipped",
     {Reader::RAKP_2},
     [](Bytes& d) { d[55] ^= 0x01; },
     HandshakeReply::BAD_CODE},
    {"integrity check value bit flipped",
     {Reader::RAKP_4},
     [](Bytes& d) { d[24] ^= 0x10; },
     HandshakeReply::BAD_CODE},
};

const char* reader_name(Reader reader) {
    switch (reader) {
        case Reader::OPEN_SESSION_RESPONSE:
            return "Open Session Response";
        case Reader::RAKP_2:
            return "RAKP 2";
        case Reader::RAKP_4:
            return "RAKP 4";
    }
    return "";
}

TEST_P(RmcpPlusSuite, HandshakeReaders) {
    const SuiteCase& s = GetParam();
    for (const ReaderCase& c : READER_CASES) {
        for (const Reader reader : c.readers) {
            SCOPED_TRACE(std::string(reader_name(reader)) + ": " + c.name);
            Bytes datagram = from_hex(datagram_of(reader, s));
            c.change(datagram);
            const ReaderRun run = run_reader(reader, s, datagram);
            const ReaderRun untouched = run_reader(reader, s, {});
            EXPECT_EQ(run.reply, c.expected);
            EXPECT_EQ(run.status, c.status);

            RmcpPlusLogon expected = untouched.logon;
            if (c.expected == HandshakeReply::ACCEPTED) {
                // What each reader takes from its answer.
                if (reader == Reader::OPEN_SESSION_RESPONSE) {
                    expected.bmc_session_id = v::BMC_SESSION_ID;
                } else if (reader == Reader::RAKP_2) {
                    copy_hex(v::BMC_RANDOM, expected.bmc_random);
                    copy_hex(v::BMC_GUID, expected.bmc_guid);
                }
            }
            EXPECT_TRUE(same_logon(run.logon, expected))
                << "the logon changed other than by an accepted answer";
        }
    }
}

TEST_P(RmcpPlusSuite, WrapMatchesTheScript) {
    const SuiteCase& s = GetParam();
    const RmcpPlusSession session = open_session(s);
    const Bytes message = from_hex(v::REQUEST_MESSAGE);
    std::uint8_t iv[AES128_BLOCK_SIZE];
    copy_hex(v::WRAP_IV, iv);
    WireDatagram out;
    ASSERT_TRUE(
        wrap_ipmi_message(session, v::WRAP_SEQUENCE, message.data(), message.size(), iv, out));
    EXPECT_EQ(bytes_of(out), from_hex(s.vectors->request_datagram));
}

TEST_P(RmcpPlusSuite, WrapRefusesWhatDoesNotFit) {
    const RmcpPlusSession session = open_session(GetParam());
    const std::uint8_t message[WIRE_DATAGRAM_CAPACITY] = {};
    const std::uint8_t iv[AES128_BLOCK_SIZE] = {};
    WireDatagram out;
    EXPECT_FALSE(wrap_ipmi_message(session, 1, message, sizeof message, iv, out));
    // The largest that fits leaves the datagram inside its buffer.
    std::size_t largest = 0;
    for (std::size_t length = 1; length < sizeof message; ++length) {
        if (wrap_ipmi_message(session, 1, message, length, iv, out)) {
            largest = length;
            EXPECT_LE(out.length, WIRE_DATAGRAM_CAPACITY);
        }
    }
    EXPECT_GT(largest, 32u) << "a Get SEL Entry request and more must fit";
}

TEST_P(RmcpPlusSuite, UnwrapsTheBmcsReplyIntoThePlainLayout) {
    const SuiteCase& s = GetParam();
    RmcpPlusSession session = open_session(s);
    ReplyBuffer reply = reply_of(from_hex(s.vectors->reply_datagram));
    ASSERT_TRUE(unwrap_ipmi_message(session, reply));

    Bytes expected = {0x06, 0x00, 0xFF, 0x07, 0x00};
    for (int i = 0; i < 4; ++i) {
        expected.push_back(static_cast<std::uint8_t>(v::REPLY_SEQUENCE >> (8 * i)));
    }
    for (int i = 0; i < 4; ++i) {
        expected.push_back(static_cast<std::uint8_t>(v::CONSOLE_SESSION_ID >> (8 * i)));
    }
    const Bytes message = from_hex(v::REPLY_MESSAGE);
    expected.push_back(static_cast<std::uint8_t>(message.size()));
    expected.insert(expected.end(), message.begin(), message.end());
    EXPECT_EQ(bytes_of(reply), expected);
    EXPECT_TRUE(check_reply(reply, CHECK_FULL));
    EXPECT_EQ(session.inbound.highest, v::REPLY_SEQUENCE);
}

// A datagram that is changed anywhere, or that is not this session's, is dropped untouched.
TEST_P(RmcpPlusSuite, TamperedReplyDroppedUnchanged) {
    const SuiteCase& s = GetParam();
    const struct {
        const char* name;
        std::function<void(Bytes&)> change;
    } cases[] = {
        {"integrity code bit", [](Bytes& d) { d.back() ^= 0x01; }},
        {"ciphertext bit", [](Bytes& d) { d[40] ^= 0x20; }},
        {"IV bit", [](Bytes& d) { d[16] ^= 0x01; }},
        {"sequence number", [](Bytes& d) { d[10] ^= 0x01; }},
        {"integrity pad byte",
         [&s](Bytes& d) { d[d.size() - integrity_code_size(s.suite) - 3] = 0x00; }},
        {"another session ID", [](Bytes& d) { d[9] ^= 0x01; }},
        {"the BMC's own session ID",
         [](Bytes& d) {
             for (int i = 0; i < 4; ++i) {
                 d[6 + i] = static_cast<std::uint8_t>(v::BMC_SESSION_ID >> (8 * i));
             }
         }},
        {"authenticated but not encrypted", [](Bytes& d) { d[5] = 0x40; }},
        {"v1.5 auth type", [](Bytes& d) { d[4] = 0x00; }},
        {"payload length +16", [](Bytes& d) { d[14] += 16; }},
        {"payload length -16", [](Bytes& d) { d[14] -= 16; }},
        {"one byte short", [](Bytes& d) { d.pop_back(); }},
        {"one byte more", [](Bytes& d) { d.push_back(0x00); }},
        {"header only", [](Bytes& d) { d.resize(16); }},
        {"nothing", [](Bytes& d) { d.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes datagram = from_hex(s.vectors->reply_datagram);
        c.change(datagram);
        RmcpPlusSession session = open_session(s);
        const RmcpPlusSession before = session;
        ReplyBuffer reply = reply_of(datagram);
        const ReplyBuffer original = reply;
        EXPECT_FALSE(unwrap_ipmi_message(session, reply));
        EXPECT_EQ(reply.length, original.length);
        EXPECT_TRUE(reply.bytes == original.bytes);
        EXPECT_TRUE(same_session(session, before));
    }
}

TEST(RmcpPlusUnwrap, WrappersThatVerifyButAreWrongAreDropped) {
    for (const v::NamedDatagram& bad : v::SUITE_3_BAD_WRAPPERS) {
        SCOPED_TRACE(bad.name);
        RmcpPlusSession session = open_session(SUITES[0]);
        const RmcpPlusSession before = session;
        ReplyBuffer reply = reply_of(from_hex(bad.hex));
        const ReplyBuffer original = reply;
        EXPECT_FALSE(unwrap_ipmi_message(session, reply));
        EXPECT_EQ(reply.length, original.length);
        EXPECT_TRUE(reply.bytes == original.bytes);
        EXPECT_TRUE(same_session(session, before));
    }
}

Bytes window_reply(std::uint32_t sequence) {
    if (sequence == v::REPLY_SEQUENCE) {
        return from_hex(v::SUITE_3.reply_datagram);
    }
    for (const v::SequencedDatagram& d : v::SUITE_3_WINDOW_REPLIES) {
        if (d.sequence == sequence) {
            return from_hex(d.hex);
        }
    }
    ADD_FAILURE() << "no reply with sequence number " << sequence;
    return {};
}

TEST(RmcpPlusUnwrap, SequenceWindow) {
    struct Step {
        std::uint32_t sequence;
        bool accepted;
    };
    const std::vector<std::vector<Step>> scenarios = {
        {
            {40, true},   // the first may be any
            {40, false},  // replayed
            {9, true},    // 31 below, not seen
            {9, false},
            {8, false},  // 32 below
            {41, true},
            {10, true},   // 31 below the new highest
            {72, true},   // 31 above: 41 stays in the window
            {41, false},  // and is remembered as seen
            {40, false},  // now 32 below
            {0, false},   // never a session's
        },
        {
            {0, false},  // not even as the first
            {8, true},
            {41, true},  // 33 above: the whole window is new
            {40, true},
            {10, true},
            {9, false},
            {8, false},
            {41, false},
        },
    };
    for (const auto& scenario : scenarios) {
        RmcpPlusSession session = open_session(SUITES[0]);
        for (const Step& step : scenario) {
            SCOPED_TRACE("sequence " + std::to_string(step.sequence));
            ReplyBuffer reply = reply_of(window_reply(step.sequence));
            EXPECT_EQ(unwrap_ipmi_message(session, reply), step.accepted);
        }
    }
}

TEST(RmcpPlusStatus, Meanings) {
    EXPECT_STREQ(rmcp_plus_status_meaning(0x0D), "unauthorized name");
    EXPECT_STREQ(rmcp_plus_status_meaning(0x12), "illegal parameter");
    EXPECT_EQ(rmcp_plus_status_meaning(0x13), nullptr);
    EXPECT_EQ(rmcp_plus_status_meaning(0xFF), nullptr);
}

}  // namespace
}  // namespace tovrin
