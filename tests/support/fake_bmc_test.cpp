// The fake BMC's wire format is checked here against hand-made requests, so that a product test
// that fails points at the product and not at its peer.
#include "tests/support/fake_bmc.h"

#include <gtest/gtest.h>

#include <bit>
#include <numeric>
#include <stdexcept>
#include <string>

#include "protocol/crypto.h"
#include "protocol/rmcp_plus.h"
#include "tests/support/closed_port.h"
#include "tests/support/loopback_socket.h"

namespace tovrin::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::array<std::uint8_t, 16> PASSWORD{'s', 'e', 'c', 'r', 'e', 't'};

std::uint8_t sum(Bytes::const_iterator first, Bytes::const_iterator last) {
    return static_cast<std::uint8_t>(std::accumulate(first, last, 0u));
}

// Lays out a request as a console does: plain when `session_id` is absent, else with the password
// (for MD5, md5_request fills in the code).
Bytes request(std::uint8_t netfn, std::uint8_t command, const Bytes& data,
              const std::array<std::uint8_t, 4>* session_id = nullptr, std::uint32_t sequence = 0,
              std::uint8_t auth_type = 0x04) {
    Bytes out{0x06, 0x00, 0xFF, 0x07, std::uint8_t(session_id ? auth_type : 0x00)};
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(sequence >> (8 * i)));
    }
    if (session_id) {
        out.insert(out.end(), session_id->begin(), session_id->end());
        out.insert(out.end(), PASSWORD.begin(), PASSWORD.end());
    } else {
        out.insert(out.end(), 4, 0x00);
    }
    out.push_back(static_cast<std::uint8_t>(7 + data.size()));
    const std::size_t message = out.size();
    out.insert(out.end(), {0x20, std::uint8_t(netfn << 2)});
    out.push_back(static_cast<std::uint8_t>(-sum(out.begin() + message, out.end())));
    out.insert(out.end(), {0x21, 0x00, command});
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(static_cast<std::uint8_t>(-sum(out.begin() + message + 3, out.end())));
    return out;
}

class Console {
  public:
    explicit Console(std::uint16_t bmc_port, std::uint32_t bmc_address = LOOPBACK_ADDRESS)
        : bmc_{bmc_address, bmc_port} {}

    void send(const Bytes& bytes) { socket_.send_to(bytes, bmc_); }
    // The next datagram and where it came from (port 0 when none came: a missing answer fails the
    // test instead of hanging it).
    std::pair<Bytes, Endpoint> receive_from() {
        std::optional<Datagram> datagram = socket_.receive(std::chrono::seconds(10));
        if (!datagram) {
            return {};
        }
        return {datagram->bytes, datagram->from};
    }
    Bytes receive() { return receive_from().first; }
    Bytes exchange(const Bytes& bytes) {
        send(bytes);
        return receive();
    }

    // Challenge, activation and privilege, checked only as far as a later step needs them.
    void log_on() {
        exchange(request(0x06, 0x39, Bytes(17, 0x00)));
        Bytes activate{0x04, 0x04};
        activate.insert(activate.end(), FakeBmc::CHALLENGE.begin(), FakeBmc::CHALLENGE.end());
        activate.insert(activate.end(), {0x01, 0x00, 0x00, 0x00});
        exchange(request(0x06, 0x3A, activate, &FakeBmc::TEMPORARY_SESSION_ID));
        exchange(request(0x06, 0x3B, {0x04}, &FakeBmc::SESSION_ID, 1));
    }
    void send_in_session(std::uint8_t netfn, std::uint8_t command, const Bytes& data) {
        send(request(netfn, command, data, &FakeBmc::SESSION_ID, ++sequence_));
    }
    Bytes in_session(std::uint8_t netfn, std::uint8_t command, const Bytes& data) {
        send_in_session(netfn, command, data);
        return receive();
    }

  private:
    LoopbackSocket socket_;
    Endpoint bmc_;
    std::uint32_t sequence_ = 1;
};

// Both checksums hold and the message length matches the datagram.
void expect_well_formed(const Bytes& reply) {
    ASSERT_GE(reply.size(), 21u);
    const std::size_t base = reply[4] == 0 ? 13 : 29;
    ASSERT_EQ(reply.size(), base + 1 + reply[base]);
    EXPECT_EQ(sum(reply.begin() + base + 1, reply.begin() + base + 4), 0);
    EXPECT_EQ(sum(reply.begin() + base + 4, reply.end()), 0);
}

Bytes slice(const Bytes& bytes, std::size_t first, std::size_t count) {
    return Bytes(bytes.begin() + first, bytes.begin() + first + count);
}

Bytes operator+(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(FakeBmc, LogonRepliesTakeThePlainThenTheAuthenticatedLayout) {
    FakeBmc bmc;
    bmc.set_granted_sequence(0x04030201);
    Console console(bmc.port());

    const Bytes challenge = console.exchange(request(0x06, 0x39, Bytes(17, 0x00)));
    expect_well_formed(challenge);
    EXPECT_EQ(slice(challenge, 0, 5), (Bytes{0x06, 0x00, 0xFF, 0x07, 0x00}));
    EXPECT_EQ(slice(challenge, 14, 7), (Bytes{0x21, 0x1C, 0xC3, 0x20, 0x00, 0x39, 0x00}));
    EXPECT_EQ(slice(challenge, 21, 4),
              Bytes(FakeBmc::TEMPORARY_SESSION_ID.begin(), FakeBmc::TEMPORARY_SESSION_ID.end()));
    EXPECT_EQ(slice(challenge, 25, 16),
              Bytes(FakeBmc::CHALLENGE.begin(), FakeBmc::CHALLENGE.end()));

    Bytes data{0x04, 0x04};
    data.insert(data.end(), FakeBmc::CHALLENGE.begin(), FakeBmc::CHALLENGE.end());
    data.insert(data.end(), {0x01, 0x00, 0x00, 0x00});
    const Bytes activate =
        console.exchange(request(0x06, 0x3A, data, &FakeBmc::TEMPORARY_SESSION_ID));
    expect_well_formed(activate);
    EXPECT_EQ(activate[4], 0x04);
    EXPECT_EQ(slice(activate, 9, 4),
              Bytes(FakeBmc::TEMPORARY_SESSION_ID.begin(), FakeBmc::TEMPORARY_SESSION_ID.end()));
    EXPECT_EQ(slice(activate, 13, 16), Bytes(PASSWORD.begin(), PASSWORD.end()));
    EXPECT_EQ(slice(activate, 30, 8), (Bytes{0x21, 0x1C, 0xC3, 0x20, 0x00, 0x3A, 0x00, 0x04}));
    EXPECT_EQ(slice(activate, 38, 4),
              Bytes(FakeBmc::SESSION_ID.begin(), FakeBmc::SESSION_ID.end()));
    EXPECT_EQ(slice(activate, 42, 5), (Bytes{0x01, 0x02, 0x03, 0x04, 0x04}));

    const Bytes privilege = console.exchange(request(0x06, 0x3B, {0x04}, &FakeBmc::SESSION_ID, 1));
    expect_well_formed(privilege);
    EXPECT_EQ(slice(privilege, 35, 3), (Bytes{0x3B, 0x00, 0x04}));
    for (const Request& seen : bmc.requests()) {
        EXPECT_EQ(seen.problem, "") << "command " << int(seen.command);
    }
}

TEST(FakeBmc, SelEntriesFollowTheChainAndAClearEmptiesTheLog) {
    FakeBmc bmc;
    std::array<std::uint8_t, 16> first{}, second{};
    first.fill(0x11);
    second.fill(0x22);
    bmc.set_sel(sel_chain({first, second}));
    bmc.set_erase_in_progress_polls(1);
    Console console(bmc.port());
    console.log_on();

    const Bytes one = console.in_session(0x0A, 0x43, {0x00, 0x00, 0x00, 0x00, 0x00, 0xFF});
    expect_well_formed(one);
    EXPECT_EQ(slice(one, 29, 8), (Bytes{0x1A, 0x21, 0x2C, 0xB3, 0x20, 0x00, 0x43, 0x00}));
    EXPECT_EQ(slice(one, 37, 5), (Bytes{0x02, 0x00, 0x01, 0x00, 0x11}));
    const Bytes two = console.in_session(0x0A, 0x43, {0x00, 0x00, one[37], one[38], 0x00, 0xFF});
    EXPECT_EQ(slice(two, 37, 5), (Bytes{0xFF, 0xFF, 0x02, 0x00, 0x22}));
    const Bytes missing = console.in_session(0x0A, 0x43, {0x00, 0x00, 0x03, 0x00, 0x00, 0xFF});
    expect_well_formed(missing);
    EXPECT_EQ(missing.size(), 38u);
    EXPECT_EQ(missing[36], 0xCB);

    EXPECT_EQ(slice(console.in_session(0x0A, 0x42, {}), 36, 3), (Bytes{0x00, 0x01, 0x00}));
    EXPECT_EQ(slice(console.in_session(0x0A, 0x42, {}), 36, 3), (Bytes{0x00, 0x02, 0x00}));
    EXPECT_EQ(console.in_session(0x0A, 0x47, {0x01, 0x00, 'C', 'L', 'R', 0xAA})[36], 0xC5);
    EXPECT_EQ(slice(console.in_session(0x0A, 0x47, {0x02, 0x00, 'C', 'L', 'R', 0xAA}), 36, 2),
              (Bytes{0x00, 0x00}));
    EXPECT_EQ(bmc.sel().size(), 2u);
    EXPECT_EQ(slice(console.in_session(0x0A, 0x47, {0x02, 0x00, 'C', 'L', 'R', 0x00}), 36, 2),
              (Bytes{0x00, 0x01}));
    EXPECT_TRUE(bmc.sel().empty());
    EXPECT_EQ(console.in_session(0x0A, 0x43, {0x00, 0x00, 0x00, 0x00, 0x00, 0xFF})[36], 0xCB);
}

TEST(FakeBmc, AScriptBendsOnlyTheNextAnswerToItsCommand) {
    struct Case {
        const char* name;
        Reply reply;
        void (*check)(const Bytes& reply, Endpoint from, std::uint16_t bmc_port);
    };
    const Case cases[] = {
        {"bad trailing checksum", Reply{.bad_checksum = true},
         [](const Bytes& r, Endpoint, std::uint16_t) {
             EXPECT_EQ(sum(r.begin() + 30, r.begin() + 33), 0);
             EXPECT_EQ(sum(r.begin() + 33, r.end()), 1);
         }},
        {"bad header checksum", Reply{.bad_header_checksum = true},
         [](const Bytes& r, Endpoint, std::uint16_t) {
             EXPECT_EQ(sum(r.begin() + 30, r.begin() + 33), 1);
             EXPECT_EQ(sum(r.begin() + 33, r.end()), 0);
         }},
        {"other command", Reply{.command = 0x43},
         [](const Bytes& r, Endpoint, std::uint16_t) {
             expect_well_formed(r);
             EXPECT_EQ(r[35], 0x43);
         }},
        {"completion code", Reply{.completion_code = 0xD4},
         [](const Bytes& r, Endpoint, std::uint16_t) {
             expect_well_formed(r);
             EXPECT_EQ(slice(r, 35, 2), (Bytes{0x42, 0xD4}));
             EXPECT_EQ(r.size(), 38u);
         }},
        {"cut short", Reply{.truncate_to = 21},
         [](const Bytes& r, Endpoint, std::uint16_t) { EXPECT_EQ(r.size(), 21u); }},
        {"other port", Reply{.from_other_port = true},
         [](const Bytes& r, Endpoint from, std::uint16_t bmc_port) {
             expect_well_formed(r);
             EXPECT_NE(from.port, bmc_port);
             EXPECT_NE(from.port, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBmc bmc;
        Console console(bmc.port());
        console.log_on();
        bmc.script(0x42, c.reply);
        console.send_in_session(0x0A, 0x42, {});
        const auto [bent, from] = console.receive_from();
        c.check(bent, from, bmc.port());
        const Bytes next = console.in_session(0x0A, 0x42, {});
        expect_well_formed(next);
        EXPECT_EQ(slice(next, 35, 4), (Bytes{0x42, 0x00, 0x02, 0x00}));
    }
}

TEST(FakeBmc, DuplicateLateAndUnsolicitedDatagramsArrive) {
    FakeBmc bmc;
    Console console(bmc.port());
    console.log_on();
    bmc.script(0x42, Reply{.copies = 2});
    bmc.script(0x3D, Reply{.delay = std::chrono::milliseconds(100)});
    bmc.script(0x3D, Reply{.delay = std::chrono::minutes(1)});

    console.send_in_session(0x0A, 0x42, {});
    const Bytes first = console.receive();
    EXPECT_EQ(console.receive(), first);
    EXPECT_EQ(console.in_session(0x06, 0x3D, {0x00})[35], 0x3D);
    // While the next answer waits, the fake goes on answering.
    console.send_in_session(0x06, 0x3D, {0x00});
    EXPECT_EQ(console.in_session(0x0A, 0x42, {})[35], 0x42);

    EXPECT_TRUE(bmc.send_unsolicited({0x01, 0x02}, true));
    const auto [unsolicited, from] = console.receive_from();
    EXPECT_EQ(unsolicited, (Bytes{0x01, 0x02}));
    EXPECT_NE(from.port, bmc.port());
}

// A console that logs on from the port of one whose session was closed (the system gives ports
// out again) sends, byte for byte, what the last one sent: its requests are carried out, not taken
// for the network's copies of the last one's.
TEST(FakeBmc, ANewConsoleOnTheLastOnesPortIsNoCopyOfIt) {
    FakeBmc bmc;
    Console first(bmc.port());
    first.log_on();
    const Bytes session_id(FakeBmc::SESSION_ID.begin(), FakeBmc::SESSION_ID.end());
    EXPECT_EQ(first.exchange(request(0x06, 0x3C, session_id, &FakeBmc::SESSION_ID, 2))[36], 0x00);
    first.log_on();  // the same socket, the same bytes
    const Bytes reserved = first.exchange(request(0x0A, 0x42, {}, &FakeBmc::SESSION_ID, 2));
    ASSERT_GT(reserved.size(), 36u) << "answered in the new session";
    EXPECT_EQ(reserved[36], 0x00);
    for (const Request& seen : bmc.requests()) {
        EXPECT_EQ(seen.problem, "") << "command " << int(seen.command);
    }
}

TEST(FakeBmc, ServesAtTheLoopbackAddressAndPortItIsGiven) {
    const std::uint32_t address = LOOPBACK_ADDRESS + 2;
    const std::uint16_t port = closed_loopback_port();
    FakeBmc bmc("127.0.0.3", port);
    EXPECT_EQ(bmc.port(), port);
    Console console(port, address);
    console.send(request(0x06, 0x39, Bytes(17, 0x00)));
    const auto [challenge, from] = console.receive_from();
    expect_well_formed(challenge);
    if (!sent_from_bound_address()) {
        GTEST_SKIP() << "this socket layer sends from 127.0.0.1 whatever 127.0.0.x it is bound to";
    }
    EXPECT_EQ(from, (Endpoint{address, port}));
    EXPECT_TRUE(bmc.send_unsolicited({0x01}, true));
    EXPECT_EQ(console.receive_from().second.address, address) << "the second socket shares it";
}

TEST(FakeBmc, RefusesAnAddressOutsideLoopback) {
    for (const char* elsewhere :
         {"10.1.2.3", "192.168.0.1", "128.0.0.1", "0.0.0.0", "localhost", "127.0.0.1 "}) {
        EXPECT_THROW(FakeBmc(elsewhere, 0), std::invalid_argument) << '"' << elsewhere << '"';
    }
}

TEST(FakeBmc, RequestsItCannotPlaceAreRecordedWithTheProblemAndDropped) {
    FakeBmc bmc;
    Console console(bmc.port());
    console.log_on();
    Bytes bad_sum = request(0x0A, 0x42, {}, &FakeBmc::SESSION_ID, 2);
    ++bad_sum.back();
    const std::array<std::uint8_t, 4> stranger{1, 2, 3, 4};
    console.send(bad_sum);
    console.send(request(0x0A, 0x42, {}, &stranger, 3));
    console.send(request(0x0A, 0x47, {0x00, 0x00, 'C', 'L', 'X', 0xAA}, &FakeBmc::SESSION_ID, 4));

    // Only the last one is answered, with CCh.
    EXPECT_EQ(slice(console.receive(), 35, 2), (Bytes{0x47, 0xCC}));
    const std::vector<Request> seen = bmc.requests();
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[3].problem, "trailing checksum");
    EXPECT_EQ(seen[4].problem, "not in the active session");
    EXPECT_EQ(seen[5].problem, "Clear SEL without the letters CLR");
    EXPECT_EQ(seen[5].sequence, 4u);
    EXPECT_EQ(seen[5].data, (Bytes{0x00, 0x00, 'C', 'L', 'X', 0xAA}));
}

// --- The logon offer, MD5 and RMCP+. The console's side of every code and key is computed here
// from the crypto primitives, apart from the fake's own.

const std::string BMC_PASSWORD = FakeBmc::DEFAULT_PASSWORD;
const std::string BMC_USER = FakeBmc::DEFAULT_USER_NAME;

ByteView view(const std::string& text) {
    return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

Bytes session_id_bytes() {
    return Bytes(FakeBmc::SESSION_ID.begin(), FakeBmc::SESSION_ID.end());
}

// How many bits two codes of the same length differ in; -1 when the lengths differ.
int bits_apart(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size()) {
        return -1;
    }
    int bits = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        bits += std::popcount(static_cast<unsigned>(a[i] ^ b[i]));
    }
    return bits;
}

// MD5(password | session ID | message | sequence number | password) of an authenticated frame.
Bytes md5_code_of(const Bytes& frame, const std::string& password = BMC_PASSWORD) {
    std::array<std::uint8_t, 16> key{};
    std::copy_n(password.begin(), std::min<std::size_t>(password.size(), 16), key.begin());
    std::uint8_t digest[MD5_DIGEST_SIZE];
    EXPECT_TRUE(md5_digest({key, ByteView(&frame[9], 4), ByteView(&frame[30], frame.size() - 30),
                            ByteView(&frame[5], 4), key},
                           digest));
    return Bytes(digest, digest + MD5_DIGEST_SIZE);
}

Bytes md5_request(std::uint8_t netfn, std::uint8_t command, const Bytes& data,
                  const std::array<std::uint8_t, 4>& session_id, std::uint32_t sequence) {
    Bytes out = request(netfn, command, data, &session_id, sequence, 0x02);
    const Bytes code = md5_code_of(out);
    std::copy(code.begin(), code.end(), out.begin() + 13);
    return out;
}

TEST(FakeBmcLogonOffer, ChannelAuthCapabilitiesFollowTheOfferAndTheExtendedBit) {
    const AuthOffer everything{.md5 = true, .rmcp_plus = true};
    const AuthOffer old_md5_only{.straight = false, .md5 = true, .refuse_extended_bit = true};
    struct Case {
        const char* name;
        AuthOffer offer;
        std::uint8_t channel_byte;
        Bytes answer;  // completion code and data
    };
    const Case cases[] = {
        {"default, v1.5 request", AuthOffer{}, 0x0E, {0x00, 0x01, 0x14, 0x04, 0x00, 0, 0, 0, 0}},
        {"default, extended", AuthOffer{}, 0x8E, {0x00, 0x01, 0x14, 0x04, 0x01, 0, 0, 0, 0}},
        {"all, v1.5 request", everything, 0x0E, {0x00, 0x01, 0x14, 0x04, 0x00, 0, 0, 0, 0}},
        {"all, extended", everything, 0x8E, {0x00, 0x01, 0x94, 0x04, 0x03, 0, 0, 0, 0}},
        {"old BMC, v1.5 request", old_md5_only, 0x0E, {0x00, 0x01, 0x04, 0x04, 0x00, 0, 0, 0, 0}},
        {"old BMC, extended", old_md5_only, 0x8E, {0xCC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBmc bmc;
        bmc.set_auth_offer(c.offer);
        Console console(bmc.port());
        const Bytes reply = console.exchange(request(0x06, 0x38, {c.channel_byte, 0x04}));
        expect_well_formed(reply);
        EXPECT_EQ(slice(reply, 0, 5), (Bytes{0x06, 0x00, 0xFF, 0x07, 0x00}));
        EXPECT_EQ(slice(reply, 19, reply.size() - 20), Bytes{0x38} + c.answer);
        EXPECT_EQ(bmc.requests().at(0).problem, "");
    }
}

TEST(FakeBmcLogonOffer, CipherSuiteListNamesTheSuitesOffered) {
    struct Case {
        const char* name;
        AuthOffer offer;
        std::uint8_t list_index;
        Bytes answer;  // completion code and data
    };
    const Case cases[] = {
        {"3 and 17",
         {.rmcp_plus = true},
         0x80,
         {0x00, 0x01, 0xC0, 0x03, 0x01, 0x41, 0x81, 0xC0, 0x11, 0x03, 0x44, 0x81}},
        {"17 only",
         {.rmcp_plus = true, .cipher_suites = {17}},
         0x80,
         {0x00, 0x01, 0xC0, 0x11, 0x03, 0x44, 0x81}},
        {"past the end", {.rmcp_plus = true}, 0x81, {0x00, 0x01}},
        {"IPMI v1.5 only", AuthOffer{}, 0x80, {0xC1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBmc bmc;
        bmc.set_auth_offer(c.offer);
        Console console(bmc.port());
        const Bytes reply = console.exchange(request(0x06, 0x54, {0x0E, 0x00, c.list_index}));
        expect_well_formed(reply);
        EXPECT_EQ(slice(reply, 19, reply.size() - 20), Bytes{0x54} + c.answer);
        EXPECT_EQ(bmc.requests().at(0).problem, "");
    }
}

TEST(FakeBmcMd5, RepliesCarryAVerifyingCodeAndATamperedRequestGoesUnanswered) {
    FakeBmc bmc;
    bmc.set_auth_offer({.straight = false, .md5 = true});
    bmc.script(0x3B, Reply{.bad_auth_code = true});
    Console console(bmc.port());

    Bytes name{0x02, 'U', 'S', 'E', 'R', 'I', 'D'};
    name.resize(17);
    expect_well_formed(console.exchange(request(0x06, 0x39, name)));
    Bytes activate_data{0x02, 0x04};
    activate_data.insert(activate_data.end(), FakeBmc::CHALLENGE.begin(), FakeBmc::CHALLENGE.end());
    activate_data.insert(activate_data.end(), {0x31, 0x00, 0x00, 0x00});
    const Bytes activate =
        console.exchange(md5_request(0x06, 0x3A, activate_data, FakeBmc::TEMPORARY_SESSION_ID, 0));
    expect_well_formed(activate);
    ASSERT_EQ(activate[4], 0x02);
    EXPECT_EQ(slice(activate, 13, 16), md5_code_of(activate));
    EXPECT_EQ(slice(activate, 36, 6), (Bytes{0x00, 0x02} + session_id_bytes()));

    // Scripted: the code one bit off, everything else as it should be.
    const Bytes privilege =
        console.exchange(md5_request(0x06, 0x3B, {0x04}, FakeBmc::SESSION_ID, 1));
    expect_well_formed(privilege);
    EXPECT_EQ(slice(privilege, 5, 4), (Bytes{0x31, 0x00, 0x00, 0x00}));
    EXPECT_EQ(bits_apart(slice(privilege, 13, 16), md5_code_of(privilege)), 1);

    const Bytes genuine = md5_request(0x0A, 0x42, {}, FakeBmc::SESSION_ID, 2);
    Bytes flipped_code = genuine;
    flipped_code[20] ^= 0x10;
    Bytes other_sequence = genuine;
    other_sequence[5] = 3;  // the code covers the sequence number
    Bytes other_password = genuine;
    const Bytes wrong = md5_code_of(genuine, "CH4NGEMF");
    std::copy(wrong.begin(), wrong.end(), other_password.begin() + 13);
    for (const Bytes& tampered : {flipped_code, other_sequence, other_password}) {
        console.send(tampered);
    }
    const Bytes reserve = console.exchange(genuine);  // the first answer is the genuine one's
    expect_well_formed(reserve);
    EXPECT_EQ(slice(reserve, 35, 2), (Bytes{0x42, 0x00}));
    EXPECT_EQ(slice(reserve, 13, 16), md5_code_of(reserve));

    const std::vector<Request> seen = bmc.requests();
    ASSERT_EQ(seen.size(), 7u);
    for (std::size_t i = 3; i < 6; ++i) {
        EXPECT_EQ(seen[i].problem, "authentication code does not verify") << i;
    }
    EXPECT_EQ(seen[6].problem, "");
    EXPECT_EQ(seen[6].auth_type, 0x02);
}

TEST(FakeBmcMd5, ActivateSessionForATypeNotOfferedIsRefusedWithCCh) {
    struct Case {
        AuthOffer offer;
        std::uint8_t auth_type;
    };
    for (const Case& c : {Case{{.straight = true, .md5 = false}, 0x02},
                          Case{{.straight = false, .md5 = true}, 0x04}}) {
        SCOPED_TRACE(int(c.auth_type));
        FakeBmc bmc;
        bmc.set_auth_offer(c.offer);
        Console console(bmc.port());
        Bytes challenge_data(17, 0x00);
        challenge_data[0] = c.auth_type;  // a challenge is handed out whatever the type
        EXPECT_EQ(console.exchange(request(0x06, 0x39, challenge_data))[20], 0x00);
        Bytes data{c.auth_type, 0x04};
        data.insert(data.end(), FakeBmc::CHALLENGE.begin(), FakeBmc::CHALLENGE.end());
        data.insert(data.end(), {0x01, 0x00, 0x00, 0x00});
        const Bytes refused = console.exchange(
            c.auth_type == 0x02 ? md5_request(0x06, 0x3A, data, FakeBmc::TEMPORARY_SESSION_ID, 0)
                                : request(0x06, 0x3A, data, &FakeBmc::TEMPORARY_SESSION_ID));
        expect_well_formed(refused);
        EXPECT_EQ(slice(refused, 35, 2), (Bytes{0x3A, 0xCC}));
        EXPECT_NE(bmc.requests().at(1).problem.find("not offered"), std::string::npos);
    }
}

constexpr std::array<std::uint8_t, 4> CONSOLE_ID{0x51, 0x62, 0x73, 0x84};

Bytes console_id_bytes() {
    return Bytes(CONSOLE_ID.begin(), CONSOLE_ID.end());
}

// The authentication, integrity and confidentiality payloads of Open Session for a suite.
Bytes algorithms(std::uint8_t suite) {
    const bool s17 = suite == 17;
    return {0x00, 0, 0, 0x08, std::uint8_t(s17 ? 0x03 : 0x01),
            0,    0, 0,  // RAKP-HMAC-SHA*
            0x01, 0, 0, 0x08, std::uint8_t(s17 ? 0x04 : 0x01),
            0,    0, 0,  // HMAC-SHA*
            0x02, 0, 0, 0x08, 0x01,
            0,    0, 0};  // AES-CBC-128
}

// The first 8 bytes of every answer: tag, status, two bytes, the console's session ID.
Bytes handshake_answer(std::uint8_t tag, std::uint8_t status) {
    return Bytes{tag, status, 0x00, 0x00} + console_id_bytes();
}

// The console's side of an RMCP+ session, written from the message layouts alone.
class RmcpConsole {
  public:
    static constexpr std::uint8_t ROLE = 0x14;

    RmcpConsole(std::uint16_t bmc_port, std::uint8_t suite) : console_(bmc_port), suite_(suite) {
        for (std::size_t i = 0; i < rm_.size(); ++i) {
            rm_[i] = static_cast<std::uint8_t>(0x60 + i);
        }
    }

    HmacHash hash() const { return suite_ == 17 ? HmacHash::SHA256 : HmacHash::SHA1; }
    std::size_t icv_size() const { return suite_ == 17 ? 16 : 12; }
    Bytes hmac(ByteView key, std::initializer_list<ByteView> parts, std::size_t keep = 32) const {
        std::uint8_t digest[LARGEST_DIGEST_SIZE];
        EXPECT_TRUE(hmac_digest(hash(), key, parts, digest));
        return Bytes(digest, digest + std::min(keep, hmac_size(hash())));
    }

    // Sends a handshake message and returns the answer's payload after checking its header;
    // empty when no answer came.
    Bytes handshake(std::uint8_t type, const Bytes& payload) {
        Bytes datagram{0x06, 0x00, 0xFF, 0x07, 0x06,
                       type, 0,    0,    0,    0,
                       0,    0,    0,    0,    std::uint8_t(payload.size()),
                       0x00};
        datagram.insert(datagram.end(), payload.begin(), payload.end());
        const Bytes answer = console_.exchange(datagram);
        if (answer.size() < 16) {
            return {};
        }
        EXPECT_EQ(slice(answer, 0, 16),
                  (Bytes{0x06, 0x00, 0xFF, 0x07, 0x06, std::uint8_t(type + 1), 0, 0, 0, 0, 0, 0, 0,
                         0, std::uint8_t(answer.size() - 16), 0x00}));
        return Bytes(answer.begin() + 16, answer.end());
    }

    Bytes open_session() {
        Bytes payload = Bytes{0x5A, 0x04, 0x00, 0x00} + console_id_bytes() + algorithms(suite_);
        return handshake(0x10, payload);
    }
    Bytes rakp_1() {
        Bytes payload{0x5B, 0, 0, 0};
        payload.insert(payload.end(), FakeBmc::SESSION_ID.begin(), FakeBmc::SESSION_ID.end());
        payload.insert(payload.end(), rm_.begin(), rm_.end());
        payload.insert(payload.end(), {ROLE, 0, 0, std::uint8_t(BMC_USER.size())});
        payload.insert(payload.end(), BMC_USER.begin(), BMC_USER.end());
        const Bytes answer = handshake(0x12, payload);
        if (answer.size() >= 40) {
            rc_ = slice(answer, 8, 16);
            guid_ = slice(answer, 24, 16);
        }
        return answer;
    }
    Bytes rakp_2_code() const {
        const std::uint8_t length = static_cast<std::uint8_t>(BMC_USER.size());
        return hmac(view(BMC_PASSWORD), {CONSOLE_ID, FakeBmc::SESSION_ID, rm_, rc_, guid_,
                                         ByteView(&ROLE, 1), ByteView(&length, 1), view(BMC_USER)});
    }
    Bytes rakp_3() {
        const std::uint8_t length = static_cast<std::uint8_t>(BMC_USER.size());
        Bytes payload{0x5C, 0, 0, 0};
        payload.insert(payload.end(), FakeBmc::SESSION_ID.begin(), FakeBmc::SESSION_ID.end());
        const Bytes code = hmac(view(BMC_PASSWORD), {rc_, CONSOLE_ID, ByteView(&ROLE, 1),
                                                     ByteView(&length, 1), view(BMC_USER)});
        payload.insert(payload.end(), code.begin(), code.end());
        sik_ = hmac(view(BMC_PASSWORD),
                    {rm_, rc_, ByteView(&ROLE, 1), ByteView(&length, 1), view(BMC_USER)});
        k1_ = hmac(sik_, {Bytes(20, 0x01)});
        k2_ = hmac(sik_, {Bytes(20, 0x02)});
        return handshake(0x14, payload);
    }
    Bytes rakp_4_check() const { return hmac(sik_, {rm_, FakeBmc::SESSION_ID, guid_}, icv_size()); }
    void log_on() {
        ASSERT_EQ(open_session().at(1), 0x00);
        ASSERT_EQ(rakp_1().at(1), 0x00);
        ASSERT_EQ(rakp_3().at(1), 0x00);
    }

    // An encrypted, authenticated IPMI message for the BMC.
    Bytes seal(std::uint8_t netfn, std::uint8_t command, const Bytes& data,
               std::uint32_t sequence) const {
        const Bytes frame = request(netfn, command, data);
        Bytes plain(frame.begin() + 14, frame.end());
        const std::size_t pad = (16 - (plain.size() + 1) % 16) % 16;
        for (std::size_t i = 1; i <= pad; ++i) {
            plain.push_back(std::uint8_t(i));
        }
        plain.push_back(std::uint8_t(pad));
        std::uint8_t key[AES128_KEY_SIZE], iv[AES128_BLOCK_SIZE];
        std::copy_n(k2_.begin(), sizeof key, key);
        EXPECT_TRUE(random_bytes(iv, sizeof iv));
        Bytes cipher(plain.size());
        EXPECT_TRUE(aes128_cbc_encrypt(key, iv, plain.data(), plain.size(), cipher.data()));
        Bytes out{0x06, 0x00, 0xFF, 0x07, 0x06, 0xC0};
        out.insert(out.end(), FakeBmc::SESSION_ID.begin(), FakeBmc::SESSION_ID.end());
        for (int i = 0; i < 4; ++i) {
            out.push_back(std::uint8_t(sequence >> (8 * i)));
        }
        out.insert(out.end(), {std::uint8_t(16 + cipher.size()), 0x00});
        out.insert(out.end(), iv, iv + sizeof iv);
        out.insert(out.end(), cipher.begin(), cipher.end());
        const std::size_t integrity_pad = (4 - (out.size() - 4 + 2) % 4) % 4;
        out.insert(out.end(), integrity_pad, 0xFF);
        out.insert(out.end(), {std::uint8_t(integrity_pad), 0x07});
        const Bytes code = hmac(k1_, {ByteView(out.data() + 4, out.size() - 4)}, icv_size());
        out.insert(out.end(), code.begin(), code.end());
        return out;
    }

    struct Opened {
        std::uint32_t sequence = 0;
        bool code_verifies = false;
        Bytes message;  // rqAddr through the trailing checksum
    };
    // Reads a session datagram from the BMC, checking its header and pads.
    Opened open(const Bytes& datagram) const {
        Opened opened;
        if (datagram.size() < 16 + 32 + 2 + icv_size()) {
            ADD_FAILURE() << "session datagram of " << datagram.size() << " bytes";
            return opened;
        }
        EXPECT_EQ(slice(datagram, 0, 10),
                  (Bytes{0x06, 0x00, 0xFF, 0x07, 0x06, 0xC0} + console_id_bytes()));
        opened.sequence = datagram[10] | datagram[11] << 8 | datagram[12] << 16 |
                          std::uint32_t(datagram[13]) << 24;
        const std::size_t length = datagram[14] | datagram[15] << 8;
        const std::size_t next_header = datagram.size() - icv_size() - 1;
        const std::size_t pad = next_header - 1 - (16 + length);
        EXPECT_EQ(datagram[next_header], 0x07);
        EXPECT_EQ(datagram[next_header - 1], pad);
        EXPECT_EQ((next_header + 1 - 4) % 4, 0u);
        EXPECT_EQ(slice(datagram, 16 + length, pad), Bytes(pad, 0xFF));
        opened.code_verifies =
            hmac(k1_, {ByteView(datagram.data() + 4, next_header + 1 - 4)}, icv_size()) ==
            Bytes(datagram.begin() + next_header + 1, datagram.end());
        std::uint8_t key[AES128_KEY_SIZE], iv[AES128_BLOCK_SIZE];
        std::copy_n(k2_.begin(), sizeof key, key);
        std::copy_n(datagram.begin() + 16, sizeof iv, iv);
        Bytes plain(length - 16);
        EXPECT_TRUE(aes128_cbc_decrypt(key, iv, datagram.data() + 32, plain.size(), plain.data()));
        const std::size_t confidentiality_pad = plain.back();
        EXPECT_LT(confidentiality_pad, 16u);
        for (std::size_t i = 0; i < confidentiality_pad; ++i) {
            EXPECT_EQ(plain[plain.size() - 1 - confidentiality_pad + i], i + 1);
        }
        opened.message.assign(plain.begin(), plain.end() - 1 - confidentiality_pad);
        return opened;
    }

    Console& console() { return console_; }
    const Bytes& icv_key() const { return k1_; }

  private:
    Console console_;
    std::uint8_t suite_;
    std::array<std::uint8_t, 16> rm_{};
    Bytes rc_, guid_, sik_, k1_, k2_;
};

TEST(FakeBmcRmcpPlus, HandshakeThenSealedRequestsForEachSuite) {
    for (const std::uint8_t suite : {3, 17}) {
        SCOPED_TRACE("suite " + std::to_string(suite));
        FakeBmc bmc;
        bmc.set_auth_offer({.rmcp_plus = true});
        RmcpConsole rmcp(bmc.port(), suite);
        const Bytes opened = rmcp.open_session();
        const Bytes expected_open = Bytes{0x5A, 0x00, 0x04, 0x00} + console_id_bytes() +
                                    session_id_bytes() + algorithms(suite);
        EXPECT_EQ(opened, expected_open);
        const Bytes rakp_2 = rmcp.rakp_1();
        ASSERT_EQ(rakp_2.size(), 40u + (suite == 17 ? 32 : 20));
        EXPECT_EQ(slice(rakp_2, 0, 8), handshake_answer(0x5B, 0x00));
        EXPECT_EQ(slice(rakp_2, 24, 16), Bytes(FakeBmc::GUID.begin(), FakeBmc::GUID.end()));
        EXPECT_EQ(slice(rakp_2, 40, rakp_2.size() - 40), rmcp.rakp_2_code());
        const Bytes rakp_4 = rmcp.rakp_3();
        ASSERT_EQ(rakp_4.size(), 8u + rmcp.icv_size());
        EXPECT_EQ(slice(rakp_4, 0, 4), (Bytes{0x5C, 0x00, 0x00, 0x00}));
        EXPECT_EQ(slice(rakp_4, 8, rmcp.icv_size()), rmcp.rakp_4_check());

        const auto info = rmcp.open(rmcp.console().exchange(rmcp.seal(0x06, 0x3D, {0x00}, 1)));
        EXPECT_TRUE(info.code_verifies);
        EXPECT_EQ(info.sequence, 1u);
        // Its checksums, checked in the plain layout.
        expect_well_formed(Bytes(13, 0x00) + Bytes{std::uint8_t(info.message.size())} +
                           info.message);
        EXPECT_EQ(slice(info.message, 0, 7), (Bytes{0x21, 0x1C, 0xC3, 0x20, 0x00, 0x3D, 0x00}));
        const auto close =
            rmcp.open(rmcp.console().exchange(rmcp.seal(0x06, 0x3C, session_id_bytes(), 2)));
        EXPECT_TRUE(close.code_verifies);
        EXPECT_EQ(close.sequence, 2u);
        EXPECT_EQ(slice(close.message, 5, 2), (Bytes{0x3C, 0x00}));

        const std::vector<Request> seen = bmc.requests();
        ASSERT_EQ(seen.size(), 5u);
        const std::uint8_t payloads[] = {0x10, 0x12, 0x14, 0x00, 0x00};
        const std::uint8_t commands[] = {0x00, 0x00, 0x00, 0x3D, 0x3C};
        const std::uint32_t sequences[] = {0, 0, 0, 1, 2};
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].problem, "") << i;
            EXPECT_EQ(seen[i].auth_type, 0x06) << i;
            EXPECT_EQ(seen[i].payload_type, payloads[i]) << i;
            EXPECT_EQ(seen[i].command, commands[i]) << i;
            EXPECT_EQ(seen[i].sequence, sequences[i]) << i;
        }
        EXPECT_EQ(seen[3].netfn, 0x06);
        EXPECT_EQ(seen[4].data, session_id_bytes());
    }
}

TEST(FakeBmcRmcpPlus, AnUnofferedSuiteAnUnknownUserAndAWrongPasswordAreRefused) {
    struct Case {
        const char* name;
        void (*arrange)(FakeBmc&);
        std::size_t refused_at;  // 0 Open Session, 1 RAKP 1, 2 RAKP 3
        std::uint8_t status;
    };
    const Case cases[] = {
        {"suite 17 not offered",
         [](FakeBmc& bmc) { bmc.set_auth_offer({.rmcp_plus = true, .cipher_suites = {3}}); }, 0,
         0x11},
        {"unknown user", [](FakeBmc& bmc) { bmc.set_user_name("ADMIN"); }, 1, 0x0D},
        {"wrong password", [](FakeBmc& bmc) { bmc.set_password("CH4NGEMF"); }, 2, 0x0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBmc bmc;
        bmc.set_auth_offer({.rmcp_plus = true});
        c.arrange(bmc);
        RmcpConsole rmcp(bmc.port(), 17);
        Bytes answer = rmcp.open_session();
        if (c.refused_at >= 1) {
            answer = rmcp.rakp_1();
        }
        if (c.refused_at >= 2) {
            answer = rmcp.rakp_3();
        }
        EXPECT_EQ(answer, handshake_answer(std::uint8_t(0x5A + c.refused_at), c.status));
        for (const Request& seen : bmc.requests()) {
            EXPECT_EQ(seen.problem, "") << "a refusal, not a faulty console";
        }
    }

    FakeBmc v15_only;
    RmcpConsole rmcp(v15_only.port(), 3);
    rmcp.console().send(Bytes{0x06, 0x00, 0xFF, 0x07, 0x06, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(v15_only.wait_for_requests(1));
    EXPECT_EQ(v15_only.requests()[0].problem, "RMCP+ datagram, and RMCP+ is not offered");
}

// The console's sequence numbers must rise; a gap is a lost datagram, not a fault.
TEST(FakeBmcRmcpPlus, SessionDatagramsThatDoNotVerifyOrBreakTheSequenceGoUnanswered) {
    FakeBmc bmc;
    bmc.set_auth_offer({.rmcp_plus = true});
    RmcpConsole rmcp(bmc.port(), 3);
    rmcp.log_on();
    Bytes bad_code = rmcp.seal(0x0A, 0x42, {}, 1);
    bad_code.back() ^= 0x01;
    rmcp.console().send(bad_code);
    EXPECT_EQ(rmcp.open(rmcp.console().exchange(rmcp.seal(0x0A, 0x42, {}, 2))).message.at(5), 0x42);
    rmcp.console().send(rmcp.seal(0x0A, 0x42, {}, 1));  // below the highest
    const auto next = rmcp.open(rmcp.console().exchange(rmcp.seal(0x06, 0x3D, {0x00}, 3)));
    EXPECT_EQ(next.message.at(5), 0x3D);
    EXPECT_EQ(next.sequence, 2u);

    const std::vector<Request> seen = bmc.requests();
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[3].problem, "integrity code does not verify");
    EXPECT_EQ(seen[4].problem, "");
    EXPECT_EQ(seen[5].problem, "session sequence number 1, not above 2");
    EXPECT_EQ(seen[6].problem, "");
}

TEST(FakeBmcRmcpPlus, ScriptedFaultsBendOnlyTheirAnswer) {
    struct Case {
        const char* name;
        void (*arrange)(FakeBmc&);
        void (*check)(RmcpConsole&);
    };
    const Case cases[] = {
        {"RAKP 2 key exchange code",
         [](FakeBmc& bmc) { bmc.script_handshake(PAYLOAD_RAKP_2, {.bad_auth_code = true}); },
         [](RmcpConsole& rmcp) {
             rmcp.open_session();
             const Bytes rakp_2 = rmcp.rakp_1();
             EXPECT_EQ(bits_apart(slice(rakp_2, 40, rakp_2.size() - 40), rmcp.rakp_2_code()), 1);
             EXPECT_EQ(rmcp.rakp_3().at(1), 0x00) << "the fake itself goes on as usual";
         }},
        {"RAKP 4 integrity check value",
         [](FakeBmc& bmc) { bmc.script_handshake(PAYLOAD_RAKP_4, {.bad_auth_code = true}); },
         [](RmcpConsole& rmcp) {
             rmcp.open_session();
             rmcp.rakp_1();
             const Bytes rakp_4 = rmcp.rakp_3();
             EXPECT_EQ(bits_apart(slice(rakp_4, 8, rakp_4.size() - 8), rmcp.rakp_4_check()), 1);
         }},
        {"RAKP 2 status",
         [](FakeBmc& bmc) { bmc.script_handshake(PAYLOAD_RAKP_2, {.completion_code = 0x12}); },
         [](RmcpConsole& rmcp) {
             rmcp.open_session();
             EXPECT_EQ(rmcp.rakp_1(), handshake_answer(0x5B, 0x12));
         }},
        {"integrity code of a session reply",
         [](FakeBmc& bmc) { bmc.script(0x42, {.bad_auth_code = true}); },
         [](RmcpConsole& rmcp) {
             rmcp.log_on();
             const Bytes bent = rmcp.console().exchange(rmcp.seal(0x0A, 0x42, {}, 1));
             EXPECT_FALSE(rmcp.open(bent).code_verifies);
             const std::size_t size = rmcp.icv_size();
             Bytes mended = bent;
             mended[mended.size() - size] ^= 0x01;
             EXPECT_TRUE(rmcp.open(mended).code_verifies) << "one bit off";
             EXPECT_EQ(rmcp.open(bent).message.at(6), 0x00);
         }},
        {"stale sequence number of a session reply",
         [](FakeBmc& bmc) {
             bmc.script(0x42, {});
             bmc.script(0x42, {.stale_sequence = true});
         },
         [](RmcpConsole& rmcp) {
             rmcp.log_on();
             for (std::uint32_t sequence : {1u, 2u}) {
                 const auto reply =
                     rmcp.open(rmcp.console().exchange(rmcp.seal(0x0A, 0x42, {}, sequence)));
                 EXPECT_TRUE(reply.code_verifies);
                 EXPECT_EQ(reply.sequence, 1u);
                 EXPECT_EQ(slice(reply.message, 5, 4),
                           (Bytes{0x42, 0x00, std::uint8_t(sequence), 0x00}));
             }
             EXPECT_EQ(rmcp.open(rmcp.console().exchange(rmcp.seal(0x0A, 0x42, {}, 3))).sequence,
                       3u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBmc bmc;
        bmc.set_auth_offer({.rmcp_plus = true});
        c.arrange(bmc);
        RmcpConsole rmcp(bmc.port(), 3);
        c.check(rmcp);
        for (const Request& seen : bmc.requests()) {
            EXPECT_EQ(seen.problem, "");
        }
    }
}

}  // namespace
}  // namespace tovrin::testing
