#include "session/seal.h"

#include <algorithm>

#include "protocol/crypto.h"
#include "protocol/ipmi_commands.h"
#include "protocol/md5_auth.h"

namespace tovrin {

namespace {

// The authenticated layout: session ID at 9-12, code at 13-28, message length at 29.
constexpr int SESSION_ID_POSITION = 9;
constexpr int SEQUENCE_POSITION = 5;
constexpr int AUTH_CODE_POSITION = 13;
constexpr int MESSAGE_LENGTH_POSITION = 29;
constexpr int MESSAGE_POSITION = 30;

bool seal_md5(const Seal& seal, RequestFrame& frame, std::size_t length) {
    if (frame.bytes[4] != AUTH_TYPE_MD5) {
        return true;  // outside the session: Get Session Challenge and the capabilities query
    }
    std::uint8_t code[MD5_DIGEST_SIZE];
    if (!md5_auth_code(seal.password, &frame.bytes[SESSION_ID_POSITION],
                       &frame.bytes[MESSAGE_POSITION], length - MESSAGE_POSITION,
                       &frame.bytes[SEQUENCE_POSITION], code)) {
        return false;
    }
    std::copy(code, code + MD5_DIGEST_SIZE, &frame.bytes[AUTH_CODE_POSITION]);
    return true;
}

// Every request of an RMCP+ session is built in the authenticated layout; each datagram is
// encrypted under a fresh IV.
bool seal_rmcp_plus(Seal& seal, const RequestFrame& frame, std::size_t length) {
    std::uint8_t iv[AES128_BLOCK_SIZE];
    return length > MESSAGE_POSITION && random_bytes(iv, sizeof iv) &&
           wrap_ipmi_message(seal.rmcp_plus, read_u32_le(&frame.bytes[SEQUENCE_POSITION]),
                             &frame.bytes[MESSAGE_POSITION], length - MESSAGE_POSITION, iv,
                             seal.wrapped);
}

// Whether the reply carries the MD5 code its own header and message give.
bool md5_code_verifies(const Seal& seal, const ReplyBuffer& reply) {
    if (reply.bytes[4] != AUTH_TYPE_MD5 || !reply_holds(reply, MESSAGE_LENGTH_POSITION)) {
        return false;
    }
    const std::size_t message_length = reply.bytes[MESSAGE_LENGTH_POSITION];
    if (MESSAGE_POSITION + message_length > reply.length) {
        return false;
    }
    std::uint8_t code[MD5_DIGEST_SIZE];
    return md5_auth_code(seal.password, &reply.bytes[SESSION_ID_POSITION],
                         &reply.bytes[MESSAGE_POSITION], message_length,
                         &reply.bytes[SEQUENCE_POSITION], code) &&
           codes_equal(code, &reply.bytes[AUTH_CODE_POSITION], MD5_DIGEST_SIZE);
}

// Before the session is open, a reply without a code (the challenge's) passes as it is and one
// with a code must carry its own; once it is open, every reply must be the session's.
bool open_ipmi_v15(Seal& seal, const ReplyBuffer& reply) {
    if (!reply_holds(reply, SESSION_ID_POSITION + 3)) {
        return !seal.session_open;  // too short to be any answer: the matching drops it
    }
    if (!seal.session_open) {
        return seal.kind != SealKind::MD5 || reply.bytes[4] == AUTH_TYPE_NONE ||
               md5_code_verifies(seal, reply);
    }
    if (read_u32_le(&reply.bytes[SESSION_ID_POSITION]) != seal.session_id) {
        return false;
    }
    if (seal.kind == SealKind::STRAIGHT_PASSWORD) {
        return true;
    }
    const std::uint32_t sequence = read_u32_le(&reply.bytes[SEQUENCE_POSITION]);
    if (!md5_code_verifies(seal, reply) || !sequence_is_new(seal.inbound, sequence)) {
        return false;
    }
    take_sequence(seal.inbound, sequence);
    return true;
}

}  // namespace

void seal_session_opened(Seal& seal, std::uint32_t session_id) {
    seal.session_open = true;
    seal.session_id = session_id;
    seal.inbound = SequenceWindow{IPMI_V15_SEQUENCE_WINDOW};
}

bool seal_request(Seal& seal, RequestFrame& frame, std::size_t length, const std::uint8_t*& bytes,
                  std::size_t& out_length) {
    bytes = frame.bytes.data();
    out_length = length;
    switch (seal.kind) {
        case SealKind::STRAIGHT_PASSWORD:
            return true;
        case SealKind::MD5:
            return seal_md5(seal, frame, length);
        case SealKind::RMCP_PLUS:
            if (!seal_rmcp_plus(seal, frame, length)) {
                return false;
            }
            bytes = seal.wrapped.bytes.data();
            out_length = seal.wrapped.length;
            return true;
    }
    return false;
}

bool open_reply(Seal& seal, ReplyBuffer& reply) {
    switch (seal.kind) {
        case SealKind::STRAIGHT_PASSWORD:
        case SealKind::MD5:
            return open_ipmi_v15(seal, reply);
        case SealKind::RMCP_PLUS:
            return unwrap_ipmi_message(seal.rmcp_plus, reply);
    }
    return false;
}

}  // namespace tovrin
