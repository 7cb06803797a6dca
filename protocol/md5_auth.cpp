#include "protocol/md5_auth.h"

namespace tovrin {

bool md5_auth_code(const std::uint8_t (&password)[CREDENTIAL_FIELD_SIZE],
                   const std::uint8_t* session_id, const std::uint8_t* message,
                   std::size_t message_length, const std::uint8_t* sequence,
                   std::uint8_t (&code)[MD5_DIGEST_SIZE]) {
    const ByteView key(password, CREDENTIAL_FIELD_SIZE);
    return md5_digest({key, ByteView(session_id, 4), ByteView(message, message_length),
                       ByteView(sequence, 4), key},
                      code);
}

}  // namespace tovrin
