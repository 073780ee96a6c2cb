/*
 * Draws random bytes and seeds from OpenSSL's generator and hashes keys with SHA-256, with text
 * results written as lowercase hex. Both random functions leave their output untouched when the
 * generator fails.
 */
#include "server/rules/secrets.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <vector>

namespace {

std::string Hex(const unsigned char* bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < count; ++i) {
        // High half first, so the byte 0x3f becomes "3f" and the text is twice as long as its
        // bytes.
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    return hex;
}

}  // namespace

bool RandomHex(size_t bytes, std::string& hex) {
    std::vector<unsigned char> random(bytes);
    if (RAND_bytes(random.data(), static_cast<int>(bytes)) != 1)
        return false;
    hex = Hex(random.data(), bytes);
    return true;
}

bool RandomSeed(uint32_t& seed) {
    unsigned char random[4];
    if (RAND_bytes(random, 4) != 1)
        return false;
    // Each byte is widened before its shift: a plain `random[3] << 24` would be done in a signed
    // int and could reach its sign bit.
    seed = static_cast<uint32_t>(random[0]) | static_cast<uint32_t>(random[1]) << 8 |
           static_cast<uint32_t>(random[2]) << 16 | static_cast<uint32_t>(random[3]) << 24;
    return true;
}

// Keys are 32 or more random characters: a fast hash is enough, no salt or
// stretching is needed against guessing.
std::string HashKey(const std::string& key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha256(), nullptr);
    return Hex(digest, length);
}
