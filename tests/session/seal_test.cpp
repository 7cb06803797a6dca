// The seal: straight password passes frames and replies as they are; MD5 fills in the code of
// every authenticated request and drops a reply whose code does not verify.
#include "session/seal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/protocol/md5_auth_vectors.h"
#include "tests/support/hex_bytes.h"

namespace tovrin::testing {
namespace {

const md5_auth_vectors::Md5Vector& vector_named(const char* name) {
    for (const auto& v : md5_auth_vectors::MD5_VECTORS) {
        if (std::strcmp(v.name, name) == 0) {
            return v;
        }
    }
    throw std::invalid_argument(name);
}

Seal md5_seal(const char* password) {
    Seal seal;
    seal.kind = SealKind::MD5;
    std::memcpy(seal.password, password, std::strlen(password));
    return seal;
}

ReplyBuffer reply_of(const Bytes& bytes) {
    ReplyBuffer reply;
    std::copy(bytes.begin(), bytes.end(), reply.bytes.begin());
    reply.length = bytes.size();
    return reply;
}

// A reply in the authenticated layout: the session header, the code, the message.
Bytes authenticated_reply(std::uint8_t auth_type, const Bytes& sequence, const Bytes& session_id,
                          const Bytes& code, const Bytes& message) {
    Bytes out{0x06, 0x00, 0xFF, 0x07, auth_type};
    out.insert(out.end(), sequence.begin(), sequence.end());
    out.insert(out.end(), session_id.begin(), session_id.end());
    out.insert(out.end(), code.begin(), code.end());
    out.push_back(static_cast<std::uint8_t>(message.size()));
    out.insert(out.end(), message.begin(), message.end());
    return out;
}

TEST(Md5Seal, ActivateSessionCarriesTheCodeOverItsTemporarySession) {
    const auto& v = vector_named("activate_session");
    RequestFrame frame;
    const char user[17] = "USERID";
    char password[17] = {};
    std::strcpy(password, v.password);
    build_get_session_challenge(frame, user, AUTH_TYPE_MD5);
    Bytes challenge_reply = from_hex(
        "0600ff070000000000000000000000"
        "0000000000");
    challenge_reply.resize(21);
    const Bytes temporary_id = from_hex(v.session_id);
    challenge_reply.insert(challenge_reply.end(), temporary_id.begin(), temporary_id.end());
    for (int i = 0; i < 16; ++i) {
        challenge_reply.push_back(static_cast<std::uint8_t>(0xC0 + i));
    }
    const std::size_t length =
        build_activate_session(frame, reply_of(challenge_reply), password, AUTH_TYPE_MD5);

    Seal seal = md5_seal(v.password);
    const std::uint8_t* bytes = nullptr;
    std::size_t sealed_length = 0;
    ASSERT_TRUE(seal_request(seal, frame, length, bytes, sealed_length));
    ASSERT_EQ(bytes, frame.bytes.data());
    ASSERT_EQ(sealed_length, length);
    EXPECT_EQ(frame.bytes[4], AUTH_TYPE_MD5);
    EXPECT_EQ(Bytes(bytes + 30, bytes + length), from_hex(v.message));
    EXPECT_EQ(Bytes(bytes + 13, bytes + 29), from_hex(v.code)) << "not the password in the clear";
}

TEST(Md5Seal, RequestsOutsideTheSessionGoAsBuilt) {
    RequestFrame frame;
    const char user[17] = "USERID";
    const std::size_t length = build_get_session_challenge(frame, user, AUTH_TYPE_MD5);
    const RequestFrame before = frame;
    Seal seal = md5_seal("CH4NGEME");
    const std::uint8_t* bytes = nullptr;
    std::size_t sealed_length = 0;
    ASSERT_TRUE(seal_request(seal, frame, length, bytes, sealed_length));
    EXPECT_EQ(frame.bytes, before.bytes);
    EXPECT_EQ(sealed_length, length);
}

TEST(Md5Seal, RepliesWithACodeMustCarryTheirOwn) {
    const auto& v = vector_named("sel_entry_reply");
    const Bytes sequence = from_hex(v.sequence);
    const Bytes session_id = from_hex(v.session_id);
    const Bytes code = from_hex(v.code);
    const Bytes message = from_hex(v.message);
    const Bytes good = authenticated_reply(AUTH_TYPE_MD5, sequence, session_id, code, message);

    const struct {
        const char* name;
        Bytes datagram;
        bool taken;
    } cases[] = {
        {"the code verifies", good, true},
        {"no code: a reply outside the session", from_hex("0600ff07000000000000000000"), true},
        {"straight password in an MD5 session",
         authenticated_reply(AUTH_TYPE_STRAIGHT_PASSWORD, sequence, session_id, code, message),
         false},
        {"message length past the datagram", Bytes(good.begin(), good.end() - 1), false},
        {"cut inside the session header", Bytes(good.begin(), good.begin() + 20), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Seal seal = md5_seal(v.password);
        ReplyBuffer reply = reply_of(c.datagram);
        EXPECT_EQ(open_reply(seal, reply), c.taken);
    }

    // One bit changed anywhere the code covers, or in the code itself, and the reply is not ours.
    for (std::size_t i = 5; i < good.size(); ++i) {
        if (i == 29) {
            continue;  // the length byte: covered through the message it delimits
        }
        Bytes tampered = good;
        tampered[i] ^= 0x01;
        Seal seal = md5_seal(v.password);
        ReplyBuffer reply = reply_of(tampered);
        EXPECT_FALSE(open_reply(seal, reply)) << "byte " << i;
    }
    Seal wrong_password = md5_seal("CH4NGEMF");
    ReplyBuffer reply = reply_of(good);
    EXPECT_FALSE(open_reply(wrong_password, reply));
}

// Once the session is open only its own replies pass, each sequence number once.
TEST(Md5Seal, OnceTheSessionIsOpenOnlyItsRepliesPass) {
    const auto& v = vector_named("sel_entry_reply");
    const Bytes sequence = from_hex(v.sequence);
    const Bytes session_id = from_hex(v.session_id);
    const Bytes good = authenticated_reply(AUTH_TYPE_MD5, sequence, session_id, from_hex(v.code),
                                           from_hex(v.message));
    const std::uint32_t id = read_u32_le(session_id.data());
    Bytes no_code = {0x06, 0x00, 0xFF, 0x07, AUTH_TYPE_NONE};
    no_code.insert(no_code.end(), sequence.begin(), sequence.end());
    no_code.insert(no_code.end(), session_id.begin(), session_id.end());
    no_code.insert(no_code.end(), good.begin() + 29, good.end());
    const struct {
        const char* name;
        Bytes datagram;
        std::uint32_t session;
        bool taken;
    } cases[] = {
        {"its own", good, id, true},
        {"no code", no_code, id, false},
        {"another session's", good, id ^ 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Seal seal = md5_seal(v.password);
        seal_session_opened(seal, c.session);
        ReplyBuffer reply = reply_of(c.datagram);
        EXPECT_EQ(open_reply(seal, reply), c.taken);
    }
    Seal seal = md5_seal(v.password);
    seal_session_opened(seal, id);
    ReplyBuffer reply = reply_of(good);
    EXPECT_TRUE(open_reply(seal, reply));
    reply = reply_of(good);
    EXPECT_FALSE(open_reply(seal, reply)) << "the same sequence number again";
}

TEST(RmcpPlusSeal, EveryDatagramTakesAFreshIv) {
    Seal seal;
    seal.kind = SealKind::RMCP_PLUS;
    RequestFrame frame;
    start_session_frame(frame, AUTH_TYPE_RMCP_PLUS, 0x01020304);
    const std::size_t length = build_get_session_info(frame, 1);
    Bytes first;
    for (int i = 0; i < 2; ++i) {
        const std::uint8_t* bytes = nullptr;
        std::size_t sealed_length = 0;
        ASSERT_TRUE(seal_request(seal, frame, length, bytes, sealed_length));
        const Bytes iv(bytes + 16, bytes + 32);
        if (i == 0) {
            first = iv;
        } else {
            EXPECT_NE(iv, first) << "two datagrams under the same IV";
        }
    }
}

TEST(StraightPasswordSeal, PassesFramesAndRepliesAsTheyAre) {
    Seal seal;
    RequestFrame frame;
    const std::size_t length = build_get_session_info(frame, 2);
    const std::uint8_t* bytes = nullptr;
    std::size_t sealed_length = 0;
    ASSERT_TRUE(seal_request(seal, frame, length, bytes, sealed_length));
    EXPECT_EQ(bytes, frame.bytes.data());
    EXPECT_EQ(sealed_length, length);
    ReplyBuffer reply = reply_of(from_hex("0600ff0704"));
    EXPECT_TRUE(open_reply(seal, reply));
}

}  // namespace
}  // namespace tovrin::testing
