#include "session/seal.h"

#include <algorithm>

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

// A reply without a code (the challenge's, say) passes as it is; one with a code must carry the
// code its own header and message give; one with another authentication type is not ours.
bool open_md5(const Seal& seal, const ReplyBuffer& reply) {
    if (!reply_holds(reply, 4) || reply.bytes[4] == AUTH_TYPE_NONE) {
        return true;
    }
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

}  // namespace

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
            // Every request of an RMCP+ session is built in the authenticated layout.
            if (length <= MESSAGE_POSITION ||
                !wrap_ipmi_message(seal.rmcp_plus, read_u32_le(&frame.bytes[SEQUENCE_POSITION]),
                                   &frame.bytes[MESSAGE_POSITION], length - MESSAGE_POSITION,
                                   seal.wrapped)) {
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
            return true;
        case SealKind::MD5:
            return open_md5(seal, reply);
        case SealKind::RMCP_PLUS:
            return unwrap_ipmi_message(seal.rmcp_plus, reply);
    }
    return false;
}

}  // namespace tovrin
