// The crypto steps on OpenSSL's libcrypto.
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "protocol/crypto.h"

namespace tovrin {

namespace {

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct MacFree {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
};
struct MacContextFree {
    void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

bool aes128_cbc(bool encrypt, const std::uint8_t (&key)[AES128_KEY_SIZE],
                const std::uint8_t (&iv)[AES128_BLOCK_SIZE], const std::uint8_t* in,
                std::size_t length, std::uint8_t* out) {
    if (length % AES128_BLOCK_SIZE != 0 || length > INT_MAX) {
        return false;
    }
    const std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    int written = 0;
    int final_written = 0;
    return context &&
           EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key, iv, encrypt ? 1 : 0) ==
               1 &&
           EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
           EVP_CipherUpdate(context.get(), out, &written, in, static_cast<int>(length)) == 1 &&
           EVP_CipherFinal_ex(context.get(), out + written, &final_written) == 1 &&
           static_cast<std::size_t>(written + final_written) == length;
}

}  // namespace

std::size_t hmac_size(HmacHash hash) {
    return hash == HmacHash::SHA1 ? SHA1_DIGEST_SIZE : SHA256_DIGEST_SIZE;
}

bool md5_digest(std::initializer_list<ByteView> parts, std::uint8_t (&digest)[MD5_DIGEST_SIZE]) {
    const std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
        return false;
    }
    for (const ByteView part : parts) {
        if (EVP_DigestUpdate(context.get(), part.data(), part.size()) != 1) {
            return false;
        }
    }
    unsigned int size = 0;
    return EVP_DigestFinal_ex(context.get(), digest, &size) == 1 && size == MD5_DIGEST_SIZE;
}

bool hmac_digest(HmacHash hash, ByteView key, std::initializer_list<ByteView> parts,
                 std::uint8_t (&digest)[LARGEST_DIGEST_SIZE]) {
    const std::unique_ptr<EVP_MAC, MacFree> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (!mac) {
        return false;
    }
    const std::unique_ptr<EVP_MAC_CTX, MacContextFree> context(EVP_MAC_CTX_new(mac.get()));
    char digest_name[8] = "SHA1";
    if (hash == HmacHash::SHA256) {
        std::copy_n("SHA256", 7, digest_name);
    }
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest_name, 0),
        OSSL_PARAM_construct_end()};
    // OpenSSL takes a null key as "keep the key set before", and there is none: an empty key
    // must still point somewhere.
    static const std::uint8_t EMPTY_KEY = 0;
    const std::uint8_t* key_bytes = key.empty() ? &EMPTY_KEY : key.data();
    if (!context || EVP_MAC_init(context.get(), key_bytes, key.size(), params) != 1) {
        return false;
    }
    for (const ByteView part : parts) {
        if (EVP_MAC_update(context.get(), part.data(), part.size()) != 1) {
            return false;
        }
    }
    std::size_t size = 0;
    return EVP_MAC_final(context.get(), digest, &size, sizeof digest) == 1 &&
           size == hmac_size(hash);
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
    return length <= INT_MAX && RAND_bytes(out, static_cast<int>(length)) == 1;
}

void wipe_bytes(void* bytes, std::size_t length) {
    OPENSSL_cleanse(bytes, length);
}

}  // namespace tovrin
