#include "protocol/auth_capabilities.h"

#include <algorithm>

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

}  // namespace

std::size_t build_get_channel_auth_capabilities(RequestFrame& frame, bool extended,
                                                std::uint8_t privilege) {
    const std::size_t length = start_plain_request(frame, CMD_GET_CHANNEL_AUTH_CAPABILITIES, 2);
    frame.bytes[20] = extended ? (CURRENT_CHANNEL | EXTENDED_DATA) : CURRENT_CHANNEL;
    frame.bytes[21] = privilege;
    return finish_plain_request(frame, length);
}

bool read_channel_auth_capabilities(const ReplyBuffer& reply, ChannelAuthCapabilities& offer) {
    const int data = completion_code_position(reply);
    if (data + EXTENDED_CAPABILITIES_OFFSET >= trailing_checksum_position(reply)) {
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
    const std::size_t length = start_plain_request(frame, CMD_GET_CHANNEL_CIPHER_SUITES, 3);
    frame.bytes[20] = CURRENT_CHANNEL;
    frame.bytes[21] = PAYLOAD_IPMI_MESSAGE;
    frame.bytes[22] = static_cast<std::uint8_t>(LIST_BY_CIPHER_SUITE | list_index);
    return finish_plain_request(frame, length);
}

bool read_cipher_suite_records(const ReplyBuffer& reply, int& first, std::size_t& count) {
    first = completion_code_position(reply) + 2;  // after the channel number
    const int end = trailing_checksum_position(reply);
    if (first > end) {
        return false;
    }
    count = std::min(static_cast<std::size_t>(end - first), CIPHER_SUITE_RECORDS_PER_REPLY);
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
