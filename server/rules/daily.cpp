/*
 * Hashes a fixed prefix and the day under the secret, keeping no state between calls.
 */
#include "server/rules/daily.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

uint32_t DailySeed(const std::string& secret, const std::string& day) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Any change to this prefix changes the seeds.
    std::string message = "mirutafu daily " + day;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
    // Lowest byte first whatever the host's byte order: 01 02 03 04 gives 0x04030201.
    return static_cast<uint32_t>(digest[0]) | static_cast<uint32_t>(digest[1]) << 8 |
           static_cast<uint32_t>(digest[2]) << 16 | static_cast<uint32_t>(digest[3]) << 24;
}
