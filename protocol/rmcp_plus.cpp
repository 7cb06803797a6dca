// RMCP+ on the wire: the handshake messages at their fixed positions, the key steps, and the
// session datagram's confidentiality and integrity wrappers. Every reader checks a length before
// it reads a byte, and nothing taken from the BMC is written into the caller's state until the
// whole message has verified.
#include "protocol/rmcp_plus.h"

#include <algorithm>
#include <cstring>

namespace tovrin {

namespace {

// Datagram positions common to every IPMI v2.0 datagram.
constexpr std::size_t AUTH_TYPE_POSITION = 4;
constexpr std::size_t PAYLOAD_TYPE_POSITION = 5;
constexpr std::size_t SESSION_ID_POSITION = 6;
constexpr std::size_t SEQUENCE_POSITION = 10;
constexpr std::size_t PAYLOAD_LENGTH_POSITION = 14;
constexpr std::size_t PAYLOAD_POSITION = 16;

// A handshake answer's first eight payload bytes: tag, status, two bytes, our session ID.
constexpr std::size_t TAG_POSITION = PAYLOAD_POSITION;
constexpr std::size_t STATUS_POSITION = PAYLOAD_POSITION + 1;
constexpr std::size_t ANSWER_CONSOLE_ID_POSITION = PAYLOAD_POSITION + 4;
constexpr std::size_t ANSWER_HEAD_SIZE = 8;

constexpr std::size_t OPEN_SESSION_REQUEST_SIZE = 32;
constexpr std::size_t OPEN_SESSION_RESPONSE_SIZE = 36;
constexpr std::size_t RAKP_1_FIXED_SIZE = 28;
constexpr std::size_t RAKP_2_FIXED_SIZE = 40;  // before the key exchange code
constexpr std::size_t RAKP_3_FIXED_SIZE = 8;   // before the key exchange code
constexpr std::size_t RAKP_4_FIXED_SIZE = 8;   // before the integrity check value

constexpr std::uint8_t PAYLOAD_ENCRYPTED = 0x80;
constexpr std::uint8_t PAYLOAD_AUTHENTICATED = 0x40;
constexpr std::uint8_t NEXT_HEADER = 0x07;
constexpr std::uint8_t INTEGRITY_PAD_BYTE = 0xFF;

constexpr std::uint8_t ALGORITHM_PAYLOAD_AUTHENTICATION = 0x00;
constexpr std::uint8_t ALGORITHM_PAYLOAD_INTEGRITY = 0x01;
constexpr std::uint8_t ALGORITHM_PAYLOAD_CONFIDENTIALITY = 0x02;
constexpr std::uint8_t ALGORITHM_PAYLOAD_LENGTH = 0x08;
constexpr std::uint8_t ALGORITHM_MASK = 0x3F;

constexpr std::uint8_t RAKP_HMAC_SHA1 = 0x01;
constexpr std::uint8_t RAKP_HMAC_SHA256 = 0x03;
constexpr std::uint8_t HMAC_SHA1_96 = 0x01;
constexpr std::uint8_t HMAC_SHA256_128 = 0x04;
constexpr std::uint8_t AES_CBC_128 = 0x01;

// The constants K1 and K2 are keyed over: 20 bytes for both suites.
constexpr std::size_t KEY_CONSTANT_SIZE = 20;

// The plain layout gives the message length one byte (13): a longer message could not be told
// apart from a shorter one, so it is refused rather than cut.
constexpr std::size_t PLAIN_MESSAGE_POSITION = 14;
constexpr std::size_t PLAIN_MESSAGE_LIMIT =
    std::min<std::size_t>(0xFF, REPLY_BUFFER_CAPACITY - PLAIN_MESSAGE_POSITION);
constexpr std::size_t IPMI_MESSAGE_MIN_SIZE = 7;

// The highest sequence number and the 31 below it, one bit each: late datagrams that UDP
// reordered still count, replays of any of them do not.

struct Algorithms {
    std::uint8_t authentication;
    std::uint8_t integrity;
    std::uint8_t confidentiality;
};

Algorithms algorithms_of(CipherSuite suite) {
    if (suite == CipherSuite::SUITE_17) {
        return {RAKP_HMAC_SHA256, HMAC_SHA256_128, AES_CBC_128};
    }
    return {RAKP_HMAC_SHA1, HMAC_SHA1_96, AES_CBC_128};
}

void put_u16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t get_u16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

// The name as the RAKP codes cover it; a length past the field is held to the field.
std::uint8_t name_length(const RmcpPlusLogon& logon) {
    return std::min<std::uint8_t>(logon.user_name_length, RMCP_PLUS_USER_NAME_LIMIT);
}

ByteView name_of(const RmcpPlusLogon& logon) {
    return ByteView(logon.user_name, name_length(logon));
}

// The whole zero-filled field: HMAC pads a short key with zeros, so this keys exactly as the
// password alone does, and an empty password is still a key the library takes.
ByteView user_key(const RmcpPlusLogon& logon) {
    return ByteView(logon.password);
}

// K_G: the BMC key, or the password when the BMC has none.
ByteView bmc_key_or_password(const RmcpPlusLogon& logon) {
    return logon.bmc_key_set ? ByteView(logon.bmc_key) : user_key(logon);
}

// RMCP header, auth type and an outside-session header for a handshake payload.
void start_handshake(WireDatagram& out, std::uint8_t payload_type, std::size_t payload_length) {
    out.bytes.fill(0);
    out.bytes[0] = 0x06;
    out.bytes[1] = 0x00;
    out.bytes[2] = 0xFF;
    out.bytes[3] = 0x07;
    out.bytes[AUTH_TYPE_POSITION] = AUTH_TYPE_RMCP_PLUS;
    out.bytes[PAYLOAD_TYPE_POSITION] = payload_type;
    put_u16(&out.bytes[PAYLOAD_LENGTH_POSITION], static_cast<std::uint16_t>(payload_length));
    out.length = PAYLOAD_POSITION + payload_length;
}

void put_algorithm(std::uint8_t* at, std::uint8_t payload, std::uint8_t algorithm) {
    at[0] = payload;
    at[3] = ALGORITHM_PAYLOAD_LENGTH;
    at[4] = algorithm;
}

bool algorithm_matches(const std::uint8_t* at, std::uint8_t payload, std::uint8_t algorithm) {
    return at[0] == payload && at[3] == ALGORITHM_PAYLOAD_LENGTH &&
           (at[4] & ALGORITHM_MASK) == algorithm;
}

// The first steps every handshake reader shares. `needed` is the payload size an accepted answer
// must have. Returns ACCEPTED when the caller may read `needed` payload bytes.
HandshakeReply check_handshake_answer(const ReplyBuffer& reply, std::uint8_t payload_type,
                                      std::uint8_t message_tag, std::uint32_t console_session_id,
                                      std::size_t needed, std::uint8_t& status) {
    status = RMCP_PLUS_STATUS_OK;
    const std::size_t length = std::min(reply.length, reply.bytes.size());
    if (length < PAYLOAD_POSITION + ANSWER_HEAD_SIZE) {
        return HandshakeReply::NOT_OURS;
    }
    const std::uint8_t* b = reply.bytes.data();
    if (b[0] != 0x06 || b[3] != 0x07 || b[AUTH_TYPE_POSITION] != AUTH_TYPE_RMCP_PLUS ||
        b[PAYLOAD_TYPE_POSITION] != payload_type || b[TAG_POSITION] != message_tag ||
        read_u32_le(&b[ANSWER_CONSOLE_ID_POSITION]) != console_session_id) {
        return HandshakeReply::NOT_OURS;
    }
    if (b[STATUS_POSITION] != RMCP_PLUS_STATUS_OK) {
        status = b[STATUS_POSITION];
        return HandshakeReply::REFUSED;
    }
    const std::size_t payload_length = get_u16(&b[PAYLOAD_LENGTH_POSITION]);
    if (payload_length < needed || payload_length > length - PAYLOAD_POSITION) {
        return HandshakeReply::MALFORMED;
    }
    return HandshakeReply::ACCEPTED;
}

// The RAKP 2 key exchange code the BMC should have sent for these values.
bool rakp_2_code(const RmcpPlusLogon& logon, const std::uint8_t* bmc_random,
                 const std::uint8_t* bmc_guid, std::uint8_t (&code)[LARGEST_DIGEST_SIZE]) {
    std::uint8_t console_id[4];
    std::uint8_t bmc_id[4];
    write_u32_le(console_id, logon.console_session_id);
    write_u32_le(bmc_id, logon.bmc_session_id);
    const std::uint8_t role_and_length[2] = {logon.role, name_length(logon)};
    return hmac_digest(rakp_hash(logon.suite), user_key(logon),
                       {ByteView(console_id), ByteView(bmc_id), ByteView(logon.console_random),
                        ByteView(bmc_random, RAKP_RANDOM_SIZE), ByteView(bmc_guid, BMC_GUID_SIZE),
                        ByteView(role_and_length), name_of(logon)},
                       code);
}

}  // namespace

bool wrap_ipmi_message(const RmcpPlusSession& session, std::uint32_t sequence,
                       const std::uint8_t* message, std::size_t length,
                       const std::uint8_t (&iv)[AES128_BLOCK_SIZE], WireDatagram& out) {
    const std::size_t plain_length =
        (length + 1 + AES128_BLOCK_SIZE - 1) / AES128_BLOCK_SIZE * AES128_BLOCK_SIZE;
    const std::size_t payload_length = AES128_BLOCK_SIZE + plain_length;
    const std::size_t covered = PAYLOAD_POSITION + payload_length - AUTH_TYPE_POSITION + 2;
    const std::size_t integrity_pad = (4 - covered % 4) % 4;
    const std::size_t code_size = integrity_code_size(session.suite);
    const std::size_t total = PAYLOAD_POSITION + payload_length + integrity_pad + 2 + code_size;
    if (message == nullptr || length > PLAIN_MESSAGE_LIMIT || total > out.bytes.size()) {
        return false;
    }

    std::uint8_t* b = out.bytes.data();
    b[0] = 0x06;
    b[1] = 0x00;
    b[2] = 0xFF;
    b[3] = 0x07;
    b[AUTH_TYPE_POSITION] = AUTH_TYPE_RMCP_PLUS;
    b[PAYLOAD_TYPE_POSITION] = PAYLOAD_ENCRYPTED | PAYLOAD_AUTHENTICATED | PAYLOAD_IPMI;
    write_u32_le(&b[SESSION_ID_POSITION], session.bmc_session_id);
    write_u32_le(&b[SEQUENCE_POSITION], sequence);
    put_u16(&b[PAYLOAD_LENGTH_POSITION], static_cast<std::uint16_t>(payload_length));

    std::uint8_t* const iv_at = &b[PAYLOAD_POSITION];
    std::memcpy(iv_at, iv, AES128_BLOCK_SIZE);
    std::uint8_t* const plain = iv_at + AES128_BLOCK_SIZE;
    std::memcpy(plain, message, length);
    const std::size_t pad = plain_length - length - 1;
    for (std::size_t i = 0; i < pad; ++i) {
        plain[length + i] = static_cast<std::uint8_t>(i + 1);
    }
    plain[plain_length - 1] = static_cast<std::uint8_t>(pad);
    std::uint8_t key[AES128_KEY_SIZE];
    std::memcpy(key, session.keys.k2, AES128_KEY_SIZE);
    if (!aes128_cbc_encrypt(key, iv, plain, plain_length, plain)) {
        return false;
    }

    std::size_t at = PAYLOAD_POSITION + payload_length;
    for (std::size_t i = 0; i < integrity_pad; ++i) {
        b[at++] = INTEGRITY_PAD_BYTE;
    }
    b[at++] = static_cast<std::uint8_t>(integrity_pad);
    b[at++] = NEXT_HEADER;
    std::uint8_t code[LARGEST_DIGEST_SIZE];
    if (!hmac_digest(rakp_hash(session.suite),
                     ByteView(session.keys.k1, hmac_size(rakp_hash(session.suite))),
                     {ByteView(&b[AUTH_TYPE_POSITION], at - AUTH_TYPE_POSITION)}, code)) {
        return false;
    }
    std::memcpy(&b[at], code, code_size);
    out.length = at + code_size;
    return true;
}

HmacHash rakp_hash(CipherSuite suite) {
    return suite == CipherSuite::SUITE_17 ? HmacHash::SHA256 : HmacHash::SHA1;
}

std::size_t integrity_code_size(CipherSuite suite) {
    return suite == CipherSuite::SUITE_17 ? 16 : 12;
}

void build_open_session_request(WireDatagram& out, std::uint8_t message_tag,
                                const RmcpPlusLogon& logon) {
    start_handshake(out, PAYLOAD_OPEN_SESSION_REQUEST, OPEN_SESSION_REQUEST_SIZE);
    std::uint8_t* p = &out.bytes[PAYLOAD_POSITION];
    p[0] = message_tag;
    p[1] = logon.role & RMCP_PLUS_PRIVILEGE_MASK;  // the requested maximum privilege level
    write_u32_le(&p[4], logon.console_session_id);
    const Algorithms algorithms = algorithms_of(logon.suite);
    put_algorithm(&p[8], ALGORITHM_PAYLOAD_AUTHENTICATION, algorithms.authentication);
    put_algorithm(&p[16], ALGORITHM_PAYLOAD_INTEGRITY, algorithms.integrity);
    put_algorithm(&p[24], ALGORITHM_PAYLOAD_CONFIDENTIALITY, algorithms.confidentiality);
}

void build_rakp_1(WireDatagram& out, std::uint8_t message_tag, const RmcpPlusLogon& logon) {
    const std::uint8_t length = name_length(logon);
    start_handshake(out, PAYLOAD_RAKP_1, RAKP_1_FIXED_SIZE + length);
    std::uint8_t* p = &out.bytes[PAYLOAD_POSITION];
    p[0] = message_tag;
    write_u32_le(&p[4], logon.bmc_session_id);
    std::memcpy(&p[8], logon.console_random, RAKP_RANDOM_SIZE);
    p[24] = logon.role;
    p[27] = length;
    std::memcpy(&p[28], logon.user_name, length);
}

bool build_rakp_3(WireDatagram& out, std::uint8_t message_tag, const RmcpPlusLogon& logon) {
    std::uint8_t console_id[4];
    write_u32_le(console_id, logon.console_session_id);
    const std::uint8_t role_and_length[2] = {logon.role, name_length(logon)};
    std::uint8_t code[LARGEST_DIGEST_SIZE];
    const HmacHash hash = rakp_hash(logon.suite);
    if (!hmac_digest(hash, user_key(logon),
                     {ByteView(logon.bmc_random), ByteView(console_id), ByteView(role_and_length),
                      name_of(logon)},
                     code)) {
        return false;
    }
    start_handshake(out, PAYLOAD_RAKP_3, RAKP_3_FIXED_SIZE + hmac_size(hash));
    std::uint8_t* p = &out.bytes[PAYLOAD_POSITION];
    p[0] = message_tag;
    p[1] = RMCP_PLUS_STATUS_OK;
    write_u32_le(&p[4], logon.bmc_session_id);
    std::memcpy(&p[8], code, hmac_size(hash));
    return true;
}

bool handshake_answer_tag(const ReplyBuffer& reply, std::uint8_t& tag) {
    if (std::min(reply.length, reply.bytes.size()) <= TAG_POSITION ||
        reply.bytes[AUTH_TYPE_POSITION] != AUTH_TYPE_RMCP_PLUS) {
        return false;
    }
    tag = reply.bytes[TAG_POSITION];
    return true;
}

void build_rakp_3_refusal(WireDatagram& out, std::uint8_t message_tag, const RmcpPlusLogon& logon,
                          std::uint8_t status) {
    start_handshake(out, PAYLOAD_RAKP_3, RAKP_3_FIXED_SIZE);
    std::uint8_t* p = &out.bytes[PAYLOAD_POSITION];
    p[0] = message_tag;
    p[1] = status;
    write_u32_le(&p[4], logon.bmc_session_id);
}

HandshakeReply read_open_session_response(const ReplyBuffer& reply, std::uint8_t message_tag,
                                          RmcpPlusLogon& logon, std::uint8_t& status) {
    const HandshakeReply taken =
        check_handshake_answer(reply, PAYLOAD_OPEN_SESSION_RESPONSE, message_tag,
                               logon.console_session_id, OPEN_SESSION_RESPONSE_SIZE, status);
    if (taken != HandshakeReply::ACCEPTED) {
        return taken;
    }
    const std::uint8_t* p = &reply.bytes[PAYLOAD_POSITION];
    const Algorithms algorithms = algorithms_of(logon.suite);
    const std::uint32_t bmc_session_id = read_u32_le(&p[8]);
    // Session ID 0 is the one outside any session: a BMC cannot grant it.
    if (bmc_session_id == 0 ||
        !algorithm_matches(&p[12], ALGORITHM_PAYLOAD_AUTHENTICATION, algorithms.authentication) ||
        !algorithm_matches(&p[20], ALGORITHM_PAYLOAD_INTEGRITY, algorithms.integrity) ||
        !algorithm_matches(&p[28], ALGORITHM_PAYLOAD_CONFIDENTIALITY, algorithms.confidentiality)) {
        return HandshakeReply::MALFORMED;
    }
    logon.bmc_session_id = bmc_session_id;
    return HandshakeReply::ACCEPTED;
}

HandshakeReply read_rakp_2(const ReplyBuffer& reply, std::uint8_t message_tag, RmcpPlusLogon& logon,
                           std::uint8_t& status) {
    const std::size_t code_size = hmac_size(rakp_hash(logon.suite));
    const HandshakeReply taken =
        check_handshake_answer(reply, PAYLOAD_RAKP_2, message_tag, logon.console_session_id,
                               RAKP_2_FIXED_SIZE + code_size, status);
    if (taken != HandshakeReply::ACCEPTED) {
        return taken;
    }
    const std::uint8_t* p = &reply.bytes[PAYLOAD_POSITION];
    const std::uint8_t* bmc_random = &p[8];
    const std::uint8_t* bmc_guid = &p[24];
    std::uint8_t expected[LARGEST_DIGEST_SIZE];
    if (!rakp_2_code(logon, bmc_random, bmc_guid, expected) ||
        !codes_equal(expected, &p[RAKP_2_FIXED_SIZE], code_size)) {
        return HandshakeReply::BAD_CODE;
    }
    std::memcpy(logon.bmc_random, bmc_random, RAKP_RANDOM_SIZE);
    std::memcpy(logon.bmc_guid, bmc_guid, BMC_GUID_SIZE);
    return HandshakeReply::ACCEPTED;
}

HandshakeReply read_rakp_4(const ReplyBuffer& reply, std::uint8_t message_tag,
                           const RmcpPlusLogon& logon, const SessionKeys& keys,
                           std::uint8_t& status) {
    const HmacHash hash = rakp_hash(logon.suite);
    const std::size_t value_size = integrity_code_size(logon.suite);
    const HandshakeReply taken =
        check_handshake_answer(reply, PAYLOAD_RAKP_4, message_tag, logon.console_session_id,
                               RAKP_4_FIXED_SIZE + value_size, status);
    if (taken != HandshakeReply::ACCEPTED) {
        return taken;
    }
    std::uint8_t bmc_id[4];
    write_u32_le(bmc_id, logon.bmc_session_id);
    std::uint8_t expected[LARGEST_DIGEST_SIZE];
    if (!hmac_digest(hash, ByteView(keys.sik, hmac_size(hash)),
                     {ByteView(logon.console_random), ByteView(bmc_id), ByteView(logon.bmc_guid)},
                     expected) ||
        !codes_equal(expected, &reply.bytes[PAYLOAD_POSITION + RAKP_4_FIXED_SIZE], value_size)) {
        return HandshakeReply::BAD_CODE;
    }
    return HandshakeReply::ACCEPTED;
}

bool derive_session_keys(const RmcpPlusLogon& logon, SessionKeys& keys) {
    const HmacHash hash = rakp_hash(logon.suite);
    const std::uint8_t role_and_length[2] = {logon.role, name_length(logon)};
    SessionKeys derived;
    std::uint8_t constant_1[KEY_CONSTANT_SIZE];
    std::uint8_t constant_2[KEY_CONSTANT_SIZE];
    std::fill(std::begin(constant_1), std::end(constant_1), 0x01);
    std::fill(std::begin(constant_2), std::end(constant_2), 0x02);
    const ByteView sik(derived.sik, hmac_size(hash));
    if (!hmac_digest(hash, bmc_key_or_password(logon),
                     {ByteView(logon.console_random), ByteView(logon.bmc_random),
                      ByteView(role_and_length), name_of(logon)},
                     derived.sik) ||
        !hmac_digest(hash, sik, {ByteView(constant_1)}, derived.k1) ||
        !hmac_digest(hash, sik, {ByteView(constant_2)}, derived.k2)) {
        return false;
    }
    keys = derived;
    return true;
}

const char* rmcp_plus_status_meaning(std::uint8_t status) {
    static const char* const MEANINGS[] = {
        "no errors",
        "insufficient resources to create a session",
        "invalid session ID",
        "invalid payload type",
        "invalid authentication algorithm",
        "invalid integrity algorithm",
        "no matching authentication payload",
        "no matching integrity payload",
        "inactive session ID",
        "invalid role",
        "unauthorized role or privilege level requested",
        "insufficient resources to create a session at the requested role",
        "invalid name length",
        "unauthorized name",
        "unauthorized GUID",
        "invalid integrity check value",
        "invalid confidentiality algorithm",
        "no cipher suite match with proposed security algorithms",
        "illegal parameter",
    };
    return status < std::size(MEANINGS) ? MEANINGS[status] : nullptr;
}

void start_rmcp_plus_session(RmcpPlusSession& session, const RmcpPlusLogon& logon,
                             const SessionKeys& keys) {
    session = RmcpPlusSession{};
    session.suite = logon.suite;
    session.console_session_id = logon.console_session_id;
    session.bmc_session_id = logon.bmc_session_id;
    session.keys = keys;
}

bool unwrap_ipmi_message(RmcpPlusSession& session, ReplyBuffer& reply) {
    const std::size_t length = std::min(reply.length, reply.bytes.size());
    const std::size_t code_size = integrity_code_size(session.suite);
    const std::uint8_t* b = reply.bytes.data();

    // The session header, and a trailer that ends exactly where the datagram does.
    if (length < PAYLOAD_POSITION || b[0] != 0x06 || b[3] != 0x07 ||
        b[AUTH_TYPE_POSITION] != AUTH_TYPE_RMCP_PLUS ||
        b[PAYLOAD_TYPE_POSITION] != (PAYLOAD_ENCRYPTED | PAYLOAD_AUTHENTICATED | PAYLOAD_IPMI) ||
        read_u32_le(&b[SESSION_ID_POSITION]) != session.console_session_id) {
        return false;
    }
    const std::size_t payload_length = get_u16(&b[PAYLOAD_LENGTH_POSITION]);
    const std::size_t payload_end = PAYLOAD_POSITION + payload_length;
    if (payload_end + 2 + code_size > length) {
        return false;
    }
    const std::size_t code_position = length - code_size;
    const std::size_t next_header_position = code_position - 1;
    const std::size_t pad_length_position = code_position - 2;

    const HmacHash hash = rakp_hash(session.suite);
    std::uint8_t expected[LARGEST_DIGEST_SIZE];
    if (!hmac_digest(hash, ByteView(session.keys.k1, hmac_size(hash)),
                     {ByteView(&b[AUTH_TYPE_POSITION], code_position - AUTH_TYPE_POSITION)},
                     expected) ||
        !codes_equal(expected, &b[code_position], code_size)) {
        return false;
    }
    const std::size_t integrity_pad = pad_length_position - payload_end;
    if (b[next_header_position] != NEXT_HEADER || b[pad_length_position] != integrity_pad ||
        (code_position - AUTH_TYPE_POSITION) % 4 != 0 || integrity_pad > 3 ||
        std::any_of(&b[payload_end], &b[pad_length_position],
                    [](std::uint8_t x) { return x != INTEGRITY_PAD_BYTE; })) {
        return false;
    }

    const std::uint32_t sequence = read_u32_le(&b[SEQUENCE_POSITION]);
    if (!sequence_is_new(session.inbound, sequence)) {
        return false;
    }

    if (payload_length <= AES128_BLOCK_SIZE || payload_length % AES128_BLOCK_SIZE != 0) {
        return false;
    }
    const std::size_t plain_length = payload_length - AES128_BLOCK_SIZE;
    std::uint8_t iv[AES128_BLOCK_SIZE];
    std::memcpy(iv, &b[PAYLOAD_POSITION], AES128_BLOCK_SIZE);
    std::uint8_t key[AES128_KEY_SIZE];
    std::memcpy(key, session.keys.k2, AES128_KEY_SIZE);
    std::uint8_t plain[REPLY_BUFFER_CAPACITY];
    if (!aes128_cbc_decrypt(key, iv, &b[PAYLOAD_POSITION + AES128_BLOCK_SIZE], plain_length,
                            plain)) {
        return false;
    }
    const std::size_t pad = plain[plain_length - 1];
    if (pad >= AES128_BLOCK_SIZE || pad + 1 > plain_length) {
        return false;
    }
    const std::size_t message_length = plain_length - 1 - pad;
    for (std::size_t i = 0; i < pad; ++i) {
        if (plain[message_length + i] != i + 1) {
            return false;
        }
    }
    if (message_length < IPMI_MESSAGE_MIN_SIZE || message_length > PLAIN_MESSAGE_LIMIT) {
        return false;
    }

    take_sequence(session.inbound, sequence);
    std::uint8_t* w = reply.bytes.data();
    w[0] = 0x06;
    w[1] = 0x00;
    w[2] = 0xFF;
    w[3] = 0x07;
    w[AUTH_TYPE_POSITION] = 0x00;
    write_u32_le(&w[5], sequence);
    write_u32_le(&w[9], session.console_session_id);
    w[13] = static_cast<std::uint8_t>(message_length);
    std::memcpy(&w[PLAIN_MESSAGE_POSITION], plain, message_length);
    reply.length = PLAIN_MESSAGE_POSITION + message_length;
    return true;
}

}  // namespace tovrin
