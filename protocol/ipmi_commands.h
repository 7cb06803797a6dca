// The IPMI network functions, commands, completion codes, authentication types and privilege
// levels this tool uses, named once for the frame builders, the readers, the texts that describe
// replies and the tests' fake controller.
#pragma once

#include <cstdint>

namespace tovrin {

constexpr std::uint8_t NETFN_APP_REQUEST = 0x06;
constexpr std::uint8_t NETFN_STORAGE_REQUEST = 0x0A;

constexpr std::uint8_t CMD_GET_CHANNEL_AUTH_CAPABILITIES = 0x38;  // App
constexpr std::uint8_t CMD_GET_SESSION_CHALLENGE = 0x39;          // App
constexpr std::uint8_t CMD_ACTIVATE_SESSION = 0x3A;               // App
constexpr std::uint8_t CMD_SET_PRIVILEGE_LEVEL = 0x3B;            // App
constexpr std::uint8_t CMD_CLOSE_SESSION = 0x3C;                  // App
constexpr std::uint8_t CMD_GET_SESSION_INFO = 0x3D;               // App
constexpr std::uint8_t CMD_GET_CHANNEL_CIPHER_SUITES = 0x54;      // App
constexpr std::uint8_t CMD_GET_SEL_INFO = 0x40;                   // Storage
constexpr std::uint8_t CMD_RESERVE_SEL = 0x42;                    // Storage
constexpr std::uint8_t CMD_GET_SEL_ENTRY = 0x43;                  // Storage
constexpr std::uint8_t CMD_CLEAR_SEL = 0x47;                      // Storage
constexpr std::uint8_t CMD_GET_SDR_REPOSITORY_INFO = 0x20;        // Storage
constexpr std::uint8_t CMD_RESERVE_SDR_REPOSITORY = 0x22;         // Storage
constexpr std::uint8_t CMD_GET_SDR = 0x23;                        // Storage

constexpr std::uint8_t CC_OK = 0x00;
constexpr std::uint8_t CC_INVALID_SESSION_ID = 0x87;  // Close Session
// A privilege level the user or the channel does not allow.
constexpr std::uint8_t CC_ACTIVATE_PRIVILEGE_OVER_LIMIT = 0x86;  // Activate Session
constexpr std::uint8_t CC_PRIVILEGE_NOT_AVAILABLE = 0x80;        // Set Session Privilege Level
constexpr std::uint8_t CC_PRIVILEGE_OVER_LIMIT = 0x81;           // Set Session Privilege Level
constexpr std::uint8_t CC_INVALID_COMMAND = 0xC1;
constexpr std::uint8_t CC_RESERVATION_CANCELLED = 0xC5;
constexpr std::uint8_t CC_BAD_DATA_LENGTH = 0xC7;
constexpr std::uint8_t CC_CANNOT_RETURN_BYTES = 0xCA;
constexpr std::uint8_t CC_NOT_PRESENT = 0xCB;
constexpr std::uint8_t CC_INVALID_FIELD = 0xCC;
constexpr std::uint8_t CC_INSUFFICIENT_PRIVILEGE = 0xD4;

constexpr std::uint8_t AUTH_TYPE_NONE = 0x00;
constexpr std::uint8_t AUTH_TYPE_MD5 = 0x02;
constexpr std::uint8_t AUTH_TYPE_STRAIGHT_PASSWORD = 0x04;

constexpr std::uint8_t PRIVILEGE_USER = 0x02;
constexpr std::uint8_t PRIVILEGE_OPERATOR = 0x03;
constexpr std::uint8_t PRIVILEGE_ADMINISTRATOR = 0x04;

}  // namespace tovrin
