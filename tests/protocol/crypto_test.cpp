// The published test vectors, run against whichever library this platform's build links: the same
// table must pass on OpenSSL and on CNG.
#include "protocol/crypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/hex_bytes.h"

namespace tovrin {
namespace {

using testing::Bytes;
using testing::from_hex;

Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

Bytes repeated(std::uint8_t byte, std::size_t count) {
    return Bytes(count, byte);
}

Bytes counting(std::uint8_t first, std::uint8_t last) {
    Bytes out;
    for (int b = first; b <= last; ++b) {
        out.push_back(static_cast<std::uint8_t>(b));
    }
    return out;
}

Bytes first(const std::uint8_t* bytes, std::size_t count) {
    return Bytes(bytes, bytes + count);
}

// RFC 1321, appendix A.5.
TEST(CryptoMd5, Rfc1321Suite) {
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        const Bytes message = text(c.message);
        std::uint8_t digest[MD5_DIGEST_SIZE] = {};
        ASSERT_TRUE(md5_digest({message}, digest)) << '"' << c.message << '"';
        EXPECT_EQ(first(digest, sizeof digest), from_hex(c.digest)) << '"' << c.message << '"';
    }
}

// The IPMI authentication code hashes password, session and message as separate parts; the seams
// between them, an empty part among them, must not show in the digest.
TEST(CryptoMd5, PartsLaidEndToEnd) {
    const Bytes head = text("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01234567");
    const Bytes none;
    const Bytes tail = text("89");
    std::uint8_t digest[MD5_DIGEST_SIZE] = {};
    ASSERT_TRUE(md5_digest({head, none, tail}, digest));
    EXPECT_EQ(first(digest, sizeof digest), from_hex("d174ab98d277d9f5a5611c2c9f419d9f"));
}

struct HmacCase {
    const char* source;
    Bytes key;
    Bytes message;
    const char* digest;
};

void expect_hmac(HmacHash hash, const std::vector<HmacCase>& cases) {
    for (const HmacCase& c : cases) {
        std::uint8_t digest[LARGEST_DIGEST_SIZE] = {};
        ASSERT_TRUE(hmac_digest(hash, c.key, {c.message}, digest)) << c.source;
        EXPECT_EQ(first(digest, hmac_size(hash)), from_hex(c.digest)) << c.source;
    }
}

// RFC 2202, section 3.
TEST(CryptoHmac, Sha1Rfc2202) {
    const Bytes long_key = repeated(0xAA, 80);
    expect_hmac(
        HmacHash::SHA1,
        {
            {"case 1", repeated(0x0B, 20), text("Hi There"),
             "b617318655057264e28bc0b6fb378c8ef146be00"},
            {"case 2", text("Jefe"), text("what do ya want for nothing?"),
             "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
            {"case 3", repeated(0xAA, 20), repeated(0xDD, 50),
             "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
            {"case 4", counting(0x01, 0x19), repeated(0xCD, 50),
             "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
            {"case 5", repeated(0x0C, 20), text("Test With Truncation"),
             "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
            {"case 6", long_key, text("Test Using Larger Than Block-Size Key - Hash Key First"),
             "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
            {"case 7", long_key,
             text("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
             "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
        });
}

// RFC 4231, section 4 (case 5 is a truncated result and says nothing the others do not).
TEST(CryptoHmac, Sha256Rfc4231) {
    const Bytes long_key = repeated(0xAA, 131);
    expect_hmac(
        HmacHash::SHA256,
        {
            {"case 1", repeated(0x0B, 20), text("Hi There"),
             "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
            {"case 2", text("Jefe"), text("what do ya want for nothing?"),
             "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
            {"case 3", repeated(0xAA, 20), repeated(0xDD, 50),
             "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
            {"case 4", counting(0x01, 0x19), repeated(0xCD, 50),
             "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
            {"case 6, key longer than a block", long_key,
             text("Test Using Larger Than Block-Size Key - Hash Key First"),
             "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
            {"case 7, key and message longer than a block", long_key,
             text("This is a test using a larger than block-size key and a larger than block-size "
                  "data. The key needs to be hashed before being used by the HMAC algorithm."),
             "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
        });
}

// An empty key is a key to HMAC (RFC 2104 pads it like any short key), and an empty span carries no
// pointer at all (an RMCP+ user without a password).
TEST(CryptoHmac, EmptyKey) {
    expect_hmac(HmacHash::SHA1, {{"SHA-1", {}, {}, "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"}});
    expect_hmac(
        HmacHash::SHA256,
        {{"SHA-256", {}, {}, "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"}});
}

// RAKP's keyed digests run over fields laid side by side; RFC 4231 case 2 cut into four parts.
TEST(CryptoHmac, PartsLaidEndToEnd) {
    const Bytes key = text("Jefe");
    const Bytes a = text("what do ");
    const Bytes none;
    const Bytes b = text("ya want for ");
    const Bytes c = text("nothing?");
    std::uint8_t digest[LARGEST_DIGEST_SIZE] = {};
    ASSERT_TRUE(hmac_digest(HmacHash::SHA256, key, {a, none, b, c}, digest));
    EXPECT_EQ(first(digest, SHA256_DIGEST_SIZE),
              from_hex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
}

// NIST SP 800-38A, F.2.1 (encrypt) and F.2.2 (decrypt): CBC-AES128, four blocks.
class CryptoAes : public ::testing::Test {
  protected:
    void SetUp() override {
        const Bytes k = from_hex("2b7e151628aed2a6abf7158809cf4f3c");
        const Bytes i = from_hex("000102030405060708090a0b0c0d0e0f");
        std::copy(k.begin(), k.end(), key);
        std::copy(i.begin(), i.end(), iv);
    }

    std::uint8_t key[AES128_KEY_SIZE] = {};
    std::uint8_t iv[AES128_BLOCK_SIZE] = {};
    const Bytes plain = from_hex(
        "6bc1bee22e409f96e93d7e117393172a"
        "ae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52ef"
        "f69f2445df4f9b17ad2b417be66c3710");
    const Bytes cipher = from_hex(
        "7649abac8119b246cee98e9b12e9197d"
        "5086cb9b507219ee95db113a917678b2"
        "73bed6b8e3c1743b7116e69e22229516"
        "3ff1caa1681fac09120eca307586e1a7");
};

TEST_F(CryptoAes, NistVectorsBothWays) {
    Bytes out(plain.size());
    ASSERT_TRUE(aes128_cbc_encrypt(key, iv, plain.data(), plain.size(), out.data()));
    EXPECT_EQ(out, cipher);
    ASSERT_TRUE(aes128_cbc_decrypt(key, iv, cipher.data(), cipher.size(), out.data()));
    EXPECT_EQ(out, plain);
}

TEST_F(CryptoAes, InPlace) {
    Bytes buffer = plain;
    ASSERT_TRUE(aes128_cbc_encrypt(key, iv, buffer.data(), buffer.size(), buffer.data()));
    EXPECT_EQ(buffer, cipher);
    ASSERT_TRUE(aes128_cbc_decrypt(key, iv, buffer.data(), buffer.size(), buffer.data()));
    EXPECT_EQ(buffer, plain);
}

// Libraries that leave the chaining state in the IV buffer they are given must not leave it in the
// caller's: every packet starts from its own IV.
TEST_F(CryptoAes, IvIsTheCallersEachTime) {
    const Bytes iv_before = first(iv, sizeof iv);
    for (int round = 0; round < 2; ++round) {
        Bytes out(plain.size());
        ASSERT_TRUE(aes128_cbc_encrypt(key, iv, plain.data(), plain.size(), out.data()));
        EXPECT_EQ(out, cipher) << "round " << round;
        ASSERT_TRUE(aes128_cbc_decrypt(key, iv, cipher.data(), cipher.size(), out.data()));
        EXPECT_EQ(out, plain) << "round " << round;
        EXPECT_EQ(first(iv, sizeof iv), iv_before) << "round " << round;
    }
}

TEST_F(CryptoAes, LengthNotWholeBlocksRefused) {
    for (const std::size_t length :
         {std::size_t{1}, std::size_t{15}, std::size_t{17}, std::size_t{63}}) {
        Bytes out(plain.size(), 0xEE);
        EXPECT_FALSE(aes128_cbc_encrypt(key, iv, plain.data(), length, out.data())) << length;
        EXPECT_FALSE(aes128_cbc_decrypt(key, iv, cipher.data(), length, out.data())) << length;
        EXPECT_EQ(out, Bytes(plain.size(), 0xEE)) << length << ": written though refused";
    }
}

TEST(CryptoRandom, FillsExactlyTheBufferWithFreshBytes) {
    // 0xEE guards past the end; the chance that 32 generated bytes repeat or are all zero is nil.
    std::uint8_t a[36];
    std::uint8_t b[36];
    std::fill(std::begin(a), std::end(a), 0xEE);
    std::fill(std::begin(b), std::end(b), 0xEE);
    ASSERT_TRUE(random_bytes(a, 32));
    ASSERT_TRUE(random_bytes(b, 32));
    EXPECT_NE(first(a, 32), first(b, 32));
    EXPECT_NE(first(a, 32), Bytes(32, 0));
    EXPECT_NE(first(a + 16, 16), Bytes(16, 0)) << "the tail was not filled";
    EXPECT_EQ(first(a + 32, 4), Bytes(4, 0xEE));
    EXPECT_EQ(first(b + 32, 4), Bytes(4, 0xEE));
}

}  // namespace
}  // namespace tovrin
