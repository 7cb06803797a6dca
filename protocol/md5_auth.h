// IPMI v1.5 MD5 authentication: the code in the session header of every authenticated message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/crypto.h"
#include "protocol/lan_frame.h"

namespace tovrin {

// MD5(password | session ID | message | sequence number | password), the password as its 16-byte
// field, the session ID and sequence number as the four bytes the session header carries. False
// only when the library fails.
bool md5_auth_code(const std::uint8_t (&password)[CREDENTIAL_FIELD_SIZE],
                   const std::uint8_t* session_id, const std::uint8_t* message,
                   std::size_t message_length, const std::uint8_t* sequence,
                   std::uint8_t (&code)[MD5_DIGEST_SIZE]);

}  // namespace tovrin
