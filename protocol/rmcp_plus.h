// IPMI v2.0 RMCP+ sessions: the Open Session and RAKP messages that open one, the keys they
// derive, and the wrapping of an IPMI message into an integrity-protected, encrypted session
// datagram and back into the plain reply layout every reader of a reply knows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "protocol/crypto.h"
#include "protocol/lan_frame.h"
#include "protocol/sequence_window.h"

namespace tovrin {

// The cipher suites this tool speaks: 3 (RAKP-HMAC-SHA1, HMAC-SHA1-96, AES-CBC-128) and 17
// (RAKP-HMAC-SHA256, HMAC-SHA256-128, AES-CBC-128).
enum class CipherSuite : std::uint8_t { SUITE_3 = 3, SUITE_17 = 17 };

constexpr std::uint8_t AUTH_TYPE_RMCP_PLUS = 0x06;  // byte 4 of every IPMI v2.0 datagram

constexpr std::uint8_t PAYLOAD_IPMI = 0x00;
constexpr std::uint8_t PAYLOAD_OPEN_SESSION_REQUEST = 0x10;
constexpr std::uint8_t PAYLOAD_OPEN_SESSION_RESPONSE = 0x11;
constexpr std::uint8_t PAYLOAD_RAKP_1 = 0x12;
constexpr std::uint8_t PAYLOAD_RAKP_2 = 0x13;
constexpr std::uint8_t PAYLOAD_RAKP_3 = 0x14;
constexpr std::uint8_t PAYLOAD_RAKP_4 = 0x15;

constexpr std::size_t RAKP_RANDOM_SIZE = 16;
constexpr std::size_t BMC_GUID_SIZE = 16;
constexpr std::size_t RMCP_PLUS_USER_NAME_LIMIT = 16;
// The user's password (K_UID) and the BMC key (K_G): up to 20 bytes each, zero bytes after them.
constexpr std::size_t RMCP_PLUS_KEY_SIZE = 20;
// Set in the role byte: the BMC looks the user up by name only, not by name and privilege level.
constexpr std::uint8_t RMCP_PLUS_NAME_ONLY_LOOKUP = 0x10;
constexpr std::uint8_t RMCP_PLUS_PRIVILEGE_MASK = 0x0F;

// RMCP+ status codes of Open Session and the RAKP messages, named where the logon or the tests'
// fake BMC tell them apart; rmcp_plus_status_meaning gives each its words.
constexpr std::uint8_t RMCP_PLUS_STATUS_OK = 0x00;
constexpr std::uint8_t RMCP_PLUS_STATUS_INSUFFICIENT_RESOURCES = 0x01;
constexpr std::uint8_t RMCP_PLUS_STATUS_INVALID_SESSION_ID = 0x02;
constexpr std::uint8_t RMCP_PLUS_STATUS_INVALID_AUTHENTICATION_ALGORITHM = 0x04;
constexpr std::uint8_t RMCP_PLUS_STATUS_INVALID_INTEGRITY_ALGORITHM = 0x05;
constexpr std::uint8_t RMCP_PLUS_STATUS_NO_MATCHING_AUTHENTICATION_PAYLOAD = 0x06;
constexpr std::uint8_t RMCP_PLUS_STATUS_NO_MATCHING_INTEGRITY_PAYLOAD = 0x07;
constexpr std::uint8_t RMCP_PLUS_STATUS_INVALID_ROLE = 0x09;
constexpr std::uint8_t RMCP_PLUS_STATUS_UNAUTHORIZED_ROLE = 0x0A;
constexpr std::uint8_t RMCP_PLUS_STATUS_INVALID_NAME_LENGTH = 0x0C;
constexpr std::uint8_t RMCP_PLUS_STATUS_UNAUTHORIZED_NAME = 0x0D;
constexpr std::uint8_t RMCP_PLUS_STATUS_INVALID_INTEGRITY_CHECK = 0x0F;
constexpr std::uint8_t RMCP_PLUS_STATUS_INVALID_CONFIDENTIALITY_ALGORITHM = 0x10;
constexpr std::uint8_t RMCP_PLUS_STATUS_NO_CIPHER_SUITE_MATCH = 0x11;
constexpr std::uint8_t RMCP_PLUS_STATUS_ILLEGAL_PARAMETER = 0x12;

// Room for the longest datagram this tool sends: a sealed Activate-sized IPMI message.
constexpr std::size_t WIRE_DATAGRAM_CAPACITY = 128;

struct WireDatagram {
    std::array<std::uint8_t, WIRE_DATAGRAM_CAPACITY> bytes{};
    std::size_t length = 0;
};

// What the logon carries from one handshake message to the next. The console fills the suite, its
// session ID, its random number, the role and the credentials; the readers fill the rest. The
// credentials are needed up to RAKP Message 3 and no longer.
struct RmcpPlusLogon {
    CipherSuite suite = CipherSuite::SUITE_3;
    std::uint32_t console_session_id = 0;  // ours; the BMC's datagrams carry it
    std::uint32_t bmc_session_id = 0;      // the BMC's; ours carry it once the session is open
    std::uint8_t console_random[RAKP_RANDOM_SIZE] = {};
    std::uint8_t bmc_random[RAKP_RANDOM_SIZE] = {};
    std::uint8_t bmc_guid[BMC_GUID_SIZE] = {};
    // The requested maximum privilege level (Administrator unless set), looked up by name only.
    std::uint8_t role = RMCP_PLUS_NAME_ONLY_LOOKUP | PRIVILEGE_ADMINISTRATOR;
    std::uint8_t user_name[RMCP_PLUS_USER_NAME_LIMIT] = {};
    std::uint8_t user_name_length = 0;
    std::uint8_t password[RMCP_PLUS_KEY_SIZE] = {};  // zero bytes after the text
    // K_G, which keys the session integrity key in the password's place when set.
    std::uint8_t bmc_key[RMCP_PLUS_KEY_SIZE] = {};
    bool bmc_key_set = false;
};

// How a handshake reply was taken.
enum class HandshakeReply {
    ACCEPTED,   // the answer, and it verifies
    NOT_OURS,   // not the answer to our message (another payload, tag or session ID, or too
                // short to tell): dropped, the wait goes on
    REFUSED,    // the BMC's answer with a non-zero status code (in `status`)
    MALFORMED,  // our answer, but too short or with values that cannot be
    BAD_CODE,   // our answer, but its key exchange code or integrity check value does not verify
};

// The keys of an open session: the session integrity key, K1 (integrity) and K2 (of which the
// first 16 bytes are the AES key).
struct SessionKeys {
    std::uint8_t sik[LARGEST_DIGEST_SIZE] = {};
    std::uint8_t k1[LARGEST_DIGEST_SIZE] = {};
    std::uint8_t k2[LARGEST_DIGEST_SIZE] = {};
};

// The 20-byte (suite 3) or 32-byte (suite 17) keyed digest of the suite's RAKP and key steps.
HmacHash rakp_hash(CipherSuite suite);
// 12 bytes (HMAC-SHA1-96) or 16 bytes (HMAC-SHA256-128).
std::size_t integrity_code_size(CipherSuite suite);

// Handshake messages, each a whole datagram outside any session (session ID 0, sequence 0).
void build_open_session_request(WireDatagram& out, std::uint8_t message_tag,
                                const RmcpPlusLogon& logon);
void build_rakp_1(WireDatagram& out, std::uint8_t message_tag, const RmcpPlusLogon& logon);
// RAKP 3 carries the key exchange code over the BMC's random number; needs RAKP 2's values.
bool build_rakp_3(WireDatagram& out, std::uint8_t message_tag, const RmcpPlusLogon& logon);
// RAKP 3 that ends the handshake with a non-zero `status` and no code, so that the BMC frees the
// session it holds for it.
void build_rakp_3_refusal(WireDatagram& out, std::uint8_t message_tag, const RmcpPlusLogon& logon,
                          std::uint8_t status);

// Readers of the BMC's answers in `reply` (reply.length bytes). Each fills what it reads into
// `logon` only when ACCEPTED; `status` gets the RAKP status code on REFUSED (else 0).
HandshakeReply read_open_session_response(const ReplyBuffer& reply, std::uint8_t message_tag,
                                          RmcpPlusLogon& logon, std::uint8_t& status);
// The message tag of a datagram that may be a handshake answer; false when it cannot be one.
bool handshake_answer_tag(const ReplyBuffer& reply, std::uint8_t& tag);
// Verifies the key exchange code under the password.
HandshakeReply read_rakp_2(const ReplyBuffer& reply, std::uint8_t message_tag, RmcpPlusLogon& logon,
                           std::uint8_t& status);
// Verifies the integrity check value under the session integrity key in `keys`.
HandshakeReply read_rakp_4(const ReplyBuffer& reply, std::uint8_t message_tag,
                           const RmcpPlusLogon& logon, const SessionKeys& keys,
                           std::uint8_t& status);

// SIK = HMAC_Kg(Rm | Rc | role | name length | name), where K_G is the BMC key when one is set and
// the password otherwise; K1 = HMAC_SIK(20 x 01h), K2 = HMAC_SIK(20 x 02h); needs RAKP 2's values
// in `logon`.
bool derive_session_keys(const RmcpPlusLogon& logon, SessionKeys& keys);

// The meaning of an RMCP+ status code ("unauthorized name"), or null for one IPMI does not give.
const char* rmcp_plus_status_meaning(std::uint8_t status);

// One open session: the keys, the session IDs, and the BMC's sequence numbers seen so far.
struct RmcpPlusSession {
    CipherSuite suite = CipherSuite::SUITE_3;
    std::uint32_t console_session_id = 0;
    std::uint32_t bmc_session_id = 0;
    SessionKeys keys;
    SequenceWindow inbound;  // the BMC's sequence numbers taken so far
};

// Takes the session's keys and IDs from a logon whose RAKP 4 was accepted.
void start_rmcp_plus_session(RmcpPlusSession& session, const RmcpPlusLogon& logon,
                             const SessionKeys& keys);

// Wraps an IPMI message (rsSA through its trailing checksum) with the console's sequence number:
// encrypted under `iv` (a fresh random one for every datagram) with AES-CBC-128 and its pad, then
// integrity pad, pad length, next header and the integrity code. False only when the message does
// not fit or crypto fails.
bool wrap_ipmi_message(const RmcpPlusSession& session, std::uint32_t sequence,
                       const std::uint8_t* message, std::size_t length,
                       const std::uint8_t (&iv)[AES128_BLOCK_SIZE], WireDatagram& out);

// Opens a session datagram from the BMC in place. Accepted only when it is an encrypted,
// authenticated IPMI payload of this session, its integrity code verifies, its sequence number is
// new and inside the window, and its confidentiality pad is well-formed; the reply is then
// rewritten in the plain IPMI v1.5 layout (byte 4 00h, the sequence number at 5-8, the console
// session ID at 9-12, the message length at 13, the message from 14) and the window moves on.
// False leaves the session as it was: the datagram is to be dropped.
bool unwrap_ipmi_message(RmcpPlusSession& session, ReplyBuffer& reply);

}  // namespace tovrin
