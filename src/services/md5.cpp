// MD5 through OpenSSL's EVP interface.
#include "services/md5.h"

#include <openssl/evp.h>

namespace kc::services {

std::string Md5Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest returns 1 on success and sets length to the digest size, 16 bytes for MD5, which
    // gives the 32 hex digits.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
        return {};
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int k = 0; k < length; ++k) {
        // High nibble first: a byte 0x3A becomes "3a".
        hex += kHex[digest[k] >> 4];
        hex += kHex[digest[k] & 0x0F];
    }
    return hex;
}

} // namespace kc::services
