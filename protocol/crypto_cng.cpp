// The crypto steps on Windows' CNG (bcrypt.dll), which every Windows since Vista carries, so the
// programs need no crypto library shipped beside them.
#include <windows.h>
// windows.h first: bcrypt.h leans on its types.
#include <bcrypt.h>

#include <climits>
#include <cstring>
#include <memory>

#include "protocol/crypto.h"

namespace tovrin {

namespace {

struct AlgorithmClose {
    void operator()(BCRYPT_ALG_HANDLE algorithm) const {
        BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};
struct HashDestroy {
    void operator()(BCRYPT_HASH_HANDLE hash) const { BCryptDestroyHash(hash); }
};
struct KeyDestroy {
    void operator()(BCRYPT_KEY_HANDLE key) const { BCryptDestroyKey(key); }
};
using Algorithm = std::unique_ptr<void, AlgorithmClose>;
using Hash = std::unique_ptr<void, HashDestroy>;
using Key = std::unique_ptr<void, KeyDestroy>;

Algorithm open_algorithm(LPCWSTR name, ULONG flags) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, name, nullptr, flags))) {
        return Algorithm();
    }
    return Algorithm(algorithm);
}

// CNG takes its input through non-const pointers but does not write through them.
PUCHAR input_pointer(const std::uint8_t* bytes) {
    return const_cast<PUCHAR>(bytes);
}

// Hashes the parts with `algorithm` (keyed when it was opened for HMAC) into `digest`, which must
// hold exactly the algorithm's digest size. The hash object's memory is CNG's own (Windows 7 on).
bool hash_parts(BCRYPT_ALG_HANDLE algorithm, ByteView key, std::initializer_list<ByteView> parts,
                std::uint8_t* digest, ULONG digest_size) {
    if (key.size() > ULONG_MAX) {
        return false;
    }
    // An empty key is still a key to HMAC, but an empty span may carry no pointer: CNG is given a
    // real one rather than trusted to read a null secret as an empty one.
    static const std::uint8_t NO_KEY = 0;
    BCRYPT_HASH_HANDLE raw_hash = nullptr;
    if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &raw_hash, nullptr, 0,
                                         input_pointer(key.empty() ? &NO_KEY : key.data()),
                                         static_cast<ULONG>(key.size()), 0))) {
        return false;
    }
    const Hash hash(raw_hash);
    for (const ByteView part : parts) {
        if (part.empty()) {
            continue;
        }
        if (part.size() > ULONG_MAX ||
            !BCRYPT_SUCCESS(BCryptHashData(hash.get(), input_pointer(part.data()),
                                           static_cast<ULONG>(part.size()), 0))) {
            return false;
        }
    }
    return BCRYPT_SUCCESS(BCryptFinishHash(hash.get(), digest, digest_size, 0));
}

bool aes128_cbc(bool encrypt, const std::uint8_t (&key)[AES128_KEY_SIZE],
                const std::uint8_t (&iv)[AES128_BLOCK_SIZE], const std::uint8_t* in,
                std::size_t length, std::uint8_t* out) {
    if (length % AES128_BLOCK_SIZE != 0 || length > ULONG_MAX) {
        return false;
    }
    // Nothing to cipher, and CNG is not asked what it makes of empty buffers.
    if (length == 0) {
        return true;
    }
    const Algorithm algorithm = open_algorithm(BCRYPT_AES_ALGORITHM, 0);
    if (!algorithm) {
        return false;
    }
    const ULONG mode_size = sizeof BCRYPT_CHAIN_MODE_CBC;
    if (!BCRYPT_SUCCESS(BCryptSetProperty(
            algorithm.get(), BCRYPT_CHAINING_MODE,
            reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC)), mode_size, 0))) {
        return false;
    }
    BCRYPT_KEY_HANDLE raw_key = nullptr;
    if (!BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(algorithm.get(), &raw_key, nullptr, 0,
                                                   input_pointer(key), AES128_KEY_SIZE, 0))) {
        return false;
    }
    const Key cipher_key(raw_key);
    // CNG leaves the last cipher block in the IV it is given, and the caller's IV is const.
    std::uint8_t chain[AES128_BLOCK_SIZE];
    std::memcpy(chain, iv, sizeof chain);
    const auto size = static_cast<ULONG>(length);
    ULONG written = 0;
    const NTSTATUS status = encrypt
                                ? BCryptEncrypt(cipher_key.get(), input_pointer(in), size, nullptr,
                                                chain, sizeof chain, out, size, &written, 0)
                                : BCryptDecrypt(cipher_key.get(), input_pointer(in), size, nullptr,
                                                chain, sizeof chain, out, size, &written, 0);
    return BCRYPT_SUCCESS(status) && written == size;
}

}  // namespace

std::size_t hmac_size(HmacHash hash) {
    return hash == HmacHash::SHA1 ? SHA1_DIGEST_SIZE : SHA256_DIGEST_SIZE;
}

bool md5_digest(std::initializer_list<ByteView> parts, std::uint8_t (&digest)[MD5_DIGEST_SIZE]) {
    const Algorithm algorithm = open_algorithm(BCRYPT_MD5_ALGORITHM, 0);
    return algorithm && hash_parts(algorithm.get(), {}, parts, digest, MD5_DIGEST_SIZE);
}

bool hmac_digest(HmacHash hash, ByteView key, std::initializer_list<ByteView> parts,
                 std::uint8_t (&digest)[LARGEST_DIGEST_SIZE]) {
    const Algorithm algorithm =
        open_algorithm(hash == HmacHash::SHA1 ? BCRYPT_SHA1_ALGORITHM : BCRYPT_SHA256_ALGORITHM,
                       BCRYPT_ALG_HANDLE_HMAC_FLAG);
    return algorithm &&
           hash_parts(algorithm.get(), key, parts, digest, static_cast<ULONG>(hmac_size(hash)));
}

bool aes128_cbc_encrypt(const std::uint8_t (&key)[AES128_KEY_SIZE],
                        const std::uint8_t (&iv)[AES128_BLOCK_SIZE], const std::uint8_t* in,
                        std::size_t length, std::uint8_t* out) {
    return aes128_cbc(true, key, iv, in, length, out);
}

bool aes128_cbc_decrypt(const std::uint8_t (&key)[AES128_KEY_SIZE],
                        const std::uint8_t (&iv)[AES128_BLOCK_SIZE], const std::uint8_t* in,
                        std::size_t length, std::uint8_t* out) {
    return aes128_cbc(false, key, iv, in, length, out);
}

bool random_bytes(std::uint8_t* out, std::size_t length) {
    return length <= ULONG_MAX &&
           BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, static_cast<ULONG>(length),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

void wipe_bytes(void* bytes, std::size_t length) {
    SecureZeroMemory(bytes, length);
}

}  // namespace tovrin
