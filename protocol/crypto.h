// The cryptographic steps of IPMI's authenticated sessions: digests, keyed digests, AES-CBC and the
// system's random bytes. One source file per platform's library implements them; none is written
// here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace tovrin {

using ByteView = std::span<const std::uint8_t>;

constexpr std::size_t MD5_DIGEST_SIZE = 16;
constexpr std::size_t SHA1_DIGEST_SIZE = 20;
constexpr std::size_t SHA256_DIGEST_SIZE = 32;
constexpr std::size_t LARGEST_DIGEST_SIZE = SHA256_DIGEST_SIZE;
constexpr std::size_t AES128_KEY_SIZE = 16;
constexpr std::size_t AES128_BLOCK_SIZE = 16;

enum class HmacHash { SHA1, SHA256 };

// SHA1_DIGEST_SIZE or SHA256_DIGEST_SIZE.
std::size_t hmac_size(HmacHash hash);

// The digest of the parts laid end to end. False only when the library fails.
bool md5_digest(std::initializer_list<ByteView> parts, std::uint8_t (&digest)[MD5_DIGEST_SIZE]);

// HMAC (RFC 2104) under `key` of the parts laid end to end; writes hmac_size(hash) bytes.
bool hmac_digest(HmacHash hash, ByteView key, std::initializer_list<ByteView> parts,
                 std::uint8_t (&digest)[LARGEST_DIGEST_SIZE]);

// AES-128 in CBC mode without padding: `length` must be a whole number of blocks. `out` may be
// `in`.
bool aes128_cbc_encrypt(const std::uint8_t (&key)[AES128_KEY_SIZE],
                        const std::uint8_t (&iv)[AES128_BLOCK_SIZE], const std::uint8_t* in,
                        std::size_t length, std::uint8_t* out);
bool aes128_cbc_decrypt(const std::uint8_t (&key)[AES128_KEY_SIZE],
                        const std::uint8_t (&iv)[AES128_BLOCK_SIZE], const std::uint8_t* in,
                        std::size_t length, std::uint8_t* out);

// True when the two codes are equal; the time taken says nothing of where they first differ.
inline bool codes_equal(const std::uint8_t* a, const std::uint8_t* b, std::size_t length) {
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < length; ++i) {
        difference = static_cast<std::uint8_t>(difference | (a[i] ^ b[i]));
    }
    return difference == 0;
}

// Bytes from the system's generator, fit for keys and IVs. False when it cannot give them.
bool random_bytes(std::uint8_t* out, std::size_t length);

// Zeroes memory that held a password or key, in a way the optimiser cannot leave out.
void wipe_bytes(void* bytes, std::size_t length);

}  // namespace tovrin
