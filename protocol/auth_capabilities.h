// Get Channel Authentication Capabilities and Get Channel Cipher Suites: what a BMC tells a
// console, before any session, about the ways it lets one log on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/lan_frame.h"

namespace tovrin {

constexpr std::size_t GET_CHANNEL_AUTH_CAPABILITIES_LENGTH = 23;
constexpr std::size_t GET_CHANNEL_CIPHER_SUITES_LENGTH = 24;
constexpr std::size_t CIPHER_SUITE_RECORDS_PER_REPLY = 16;
constexpr std::uint8_t CIPHER_SUITE_LIST_INDEX_LIMIT = 0x3F;

struct ChannelAuthCapabilities {
    bool straight_password = false;
    bool md5 = false;
    bool ipmi_v2 = false;  // the BMC takes IPMI v2.0 RMCP+ sessions on this channel
};

// The request outside any session for the channel the request arrives on, at `privilege`;
// `extended` asks for the IPMI v2.0 data too (older BMCs refuse that bit).
std::size_t build_get_channel_auth_capabilities(RequestFrame& frame, bool extended,
                                                std::uint8_t privilege = PRIVILEGE_ADMINISTRATOR);

// Reads a reply that passed check_reply; false when its message is too short for the bytes it must
// hold.
bool read_channel_auth_capabilities(const ReplyBuffer& reply, ChannelAuthCapabilities& offer);

// The request for the `list_index`th 16 bytes of the channel's cipher suite records, listed by
// cipher suite, for IPMI message payloads.
std::size_t build_get_channel_cipher_suites(RequestFrame& frame, std::uint8_t list_index);

// The record bytes a reply that passed check_reply carries: `count` (0 to 16) bytes from
// `first`; fewer than 16 end the list. False when the message ends before its channel number.
bool read_cipher_suite_records(const ReplyBuffer& reply, int& first, std::size_t& count);

// True when the records (standard C0h and OEM C1h records laid end to end) name `suite`.
bool cipher_suite_listed(const std::uint8_t* records, std::size_t length, std::uint8_t suite);

}  // namespace tovrin
