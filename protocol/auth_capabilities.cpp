#include "protocol/auth_capabilities.h"

#include "protocol/ipmi_commands.h"

namespace tovrin {

namespace {

constexpr std::uint8_t CURRENT_CHANNEL = 0x0E;
constexpr std::uint8_t EXTENDED_DATA = 0x80;

// Positions in the response data, after the completion code.
constexpr int AUTH_TYPES_OFFSET = 2;
constexpr int EXTENDED_CAPABILITIES_OFFSET = 4;

constexpr std::uint8_t AUTH_TYPES_MD5 = 0x04;
constexpr std::uint8_t AUTH_TYPES_STRAIGHT = 0x10;
constexpr std::uint8_t AUTH_TYPES_EXTENDED = 0x80;
constexpr std::uint8_t EXTENDED_IPMI_V2 = 0x02;

constexpr std::uint8_t PAYLOAD_IPMI_MESSAGE = 0x00;
constexpr std::uint8_t LIST_BY_CIPHER_SUITE = 0x80;
constexpr std::uint8_t STANDARD_RECORD = 0xC0;
constexpr std::uint8_t OEM_RECORD = 0xC1;
constexpr std::size_t OEM_IANA_SIZE = 3;

// Writes the RMCP header, a session header outside any session and a message header for an App
// request with `data_length` bytes of data; returns the frame length.
std::size_t put_sessionless_request(RequestFrame& frame, std::uint8_t command,
                                    std::size_t data_length) {
    auto& b = frame.bytes;
    b[0] = 0x06;
    b[1] = 0x00;
    b[2] = 0xFF;
    b[3] = 0x07;
    for (int i = 4; i <= 12; ++i) {
        b[i] = 0x00;
    }
    b[13] = static_cast<std::uint8_t>(7 + data_length);
    b[14] = 0x20;
    b[15] = NETFN_APP_REQUEST << 2;
    b[16] = ipmi_checksum(b.data(), 14, 15);
    b[17] = 0x21;
    b[18] = 0x00;
    b[19] = command;
    return 21 + data_length;
}

std::size_t seal_sessionless(RequestFrame& frame, std::size_t length) {
    const int last = static_cast<int>(length) - 1;
    frame.bytes[last] = ipmi_checksum(frame.bytes.data(), 17, last - 1);
    return length;
}

}  // namespace

std::size_t build_get_channel_auth_capabilities(RequestFrame& frame, bool extended) {
    const std::size_t length = put_sessionless_request(frame, CMD_GET_CHANNEL_AUTH_CAPABILITIES, 2);
    frame.bytes[20] = extended ? (CURRENT_CHANNEL | EXTENDED_DATA) : CURRENT_CHANNEL;
    frame.bytes[21] = PRIVILEGE_ADMINISTRATOR;
    return seal_sessionless(frame, length);
}

bool read_channel_auth_capabilities(const ReplyBuffer& reply, ChannelAuthCapabilities& offer) {
    const int data = completion_code_position(reply);
    if (!reply_holds(reply, data + EXTENDED_CAPABILITIES_OFFSET)) {
        return false;
    }
    const std::uint8_t types = reply.bytes[data + AUTH_TYPES_OFFSET];
    offer.straight_password = (types & AUTH_TYPES_STRAIGHT) != 0;
    offer.md5 = (types & AUTH_TYPES_MD5) != 0;
    offer.ipmi_v2 = (types & AUTH_TYPES_EXTENDED) != 0 &&
                    (reply.bytes[data + EXTENDED_CAPABILITIES_OFFSET] & EXTENDED_IPMI_V2) != 0;
    return true;
}

std::size_t build_get_channel_cipher_suites(RequestFrame& frame, std::uint8_t list_index) {
    const std::size_t length = put_sessionless_request(frame, CMD_GET_CHANNEL_CIPHER_SUITES, 3);
    frame.bytes[20] = CURRENT_CHANNEL;
    frame.bytes[21] = PAYLOAD_IPMI_MESSAGE;
    frame.bytes[22] = static_cast<std::uint8_t>(LIST_BY_CIPHER_SUITE | list_index);
    return seal_sessionless(frame, length);
}

bool read_cipher_suite_records(const ReplyBuffer& reply, int& first, std::size_t& count) {
    const int code = completion_code_position(reply);
    const int length_position = code - 7;  // the message length byte
    if (!reply_holds(reply, code + 1)) {
        return false;
    }
    // The message ends with its checksum, which check_reply has found inside the datagram.
    const int message_end = length_position + reply.bytes[length_position];
    first = code + 2;
    count = message_end > first ? static_cast<std::size_t>(message_end - first) : 0;
    if (count > CIPHER_SUITE_RECORDS_PER_REPLY) {
        count = CIPHER_SUITE_RECORDS_PER_REPLY;
    }
    return true;
}

bool cipher_suite_listed(const std::uint8_t* records, std::size_t length, std::uint8_t suite) {
    std::size_t i = 0;
    while (i < length) {
        const std::uint8_t start = records[i];
        if (start != STANDARD_RECORD && start != OEM_RECORD) {
            ++i;  // an algorithm byte of the record before
            continue;
        }
        if (i + 1 >= length) {
            return false;
        }
        if (start == STANDARD_RECORD && records[i + 1] == suite) {
            return true;
        }
        i += start == OEM_RECORD ? 2 + OEM_IANA_SIZE : 2;
    }
    return false;
}

}  // namespace tovrin
