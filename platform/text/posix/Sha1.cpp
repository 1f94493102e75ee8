/*
 * Computes the raw SHA-1 digest of a byte string with OpenSSL's one-shot EVP digest, and throws
 * when the library cannot produce it.
 */
#include "platform/text/Sha1.h"

#include <openssl/evp.h>

#include "platform/run/Errors.h"

namespace zs {

std::string Sha1(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr) != 1)
        throw Exception("SHA-1 ist in der TLS-Bibliothek nicht verfügbar");
    return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace zs
