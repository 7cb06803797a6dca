// The MD5 authentication code against codes the openssl command line worked out.
#include "protocol/md5_auth.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/protocol/md5_auth_vectors.h"
#include "tests/support/hex_bytes.h"

namespace tovrin::testing {
namespace {

TEST(Md5AuthCode, MatchesTheDigestOfPasswordSessionMessageSequencePassword) {
    for (const auto& v : md5_auth_vectors::MD5_VECTORS) {
        SCOPED_TRACE(v.name);
        std::uint8_t password[CREDENTIAL_FIELD_SIZE] = {};
        std::memcpy(password, v.password, std::strlen(v.password));
        const Bytes session_id = from_hex(v.session_id);
        const Bytes message = from_hex(v.message);
        const Bytes sequence = from_hex(v.sequence);
        std::uint8_t code[MD5_DIGEST_SIZE];
        ASSERT_TRUE(md5_auth_code(password, session_id.data(), message.data(), message.size(),
                                  sequence.data(), code));
        EXPECT_EQ(Bytes(code, code + MD5_DIGEST_SIZE), from_hex(v.code));
    }
}

}  // namespace
}  // namespace tovrin::testing
