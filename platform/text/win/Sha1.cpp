/*
 * Computes the raw 20-byte SHA-1 digest of a byte string through Windows CNG: open the algorithm
 * provider, create a hash object, feed the data in chunks, finish. Each handle goes to a
 * unique_ptr right after it is created, so a Check that throws at a later step still releases what
 * was opened. The owners are destroyed in reverse order, the hash before its provider.
 */
#include "platform/text/Sha1.h"

// windows.h first: bcrypt.h needs its types.
#include <windows.h>
//
#include <bcrypt.h>

#include <algorithm>
#include <memory>

#include "platform/run/Errors.h"

namespace zs {
namespace {

struct AlgorithmCloser {
    void operator()(void* handle) const noexcept {
        BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(handle), 0);
    }
};
struct HashCloser {
    void operator()(void* handle) const noexcept {
        BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(handle));
    }
};

// NTSTATUS values below zero are errors; success and informational codes pass.
void Check(NTSTATUS status, const char* step) {
    if (status < 0)
        throw Exception(std::string("SHA-1 über bcrypt fehlgeschlagen (") + step + ")");
}

}  // namespace

std::string Sha1(std::string_view bytes) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    Check(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0), "open");
    const std::unique_ptr<void, AlgorithmCloser> algorithmOwner(algorithm);
    BCRYPT_HASH_HANDLE hash = nullptr;
    Check(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0), "create");
    const std::unique_ptr<void, HashCloser> hashOwner(hash);
    // BCryptHashData takes at most 4 GiB at once.
    for (std::size_t done = 0; done < bytes.size();) {
        // A chunk is at most 1 GiB, well inside ULONG; e.g. 3 GiB of input is hashed in three
        // calls.
        const ULONG chunk =
            static_cast<ULONG>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        Check(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + done)),
                             chunk, 0),
              "data");
        done += chunk;
    }
    unsigned char digest[20];
    Check(BCryptFinishHash(hash, digest, sizeof digest, 0), "finish");
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

}  // namespace zs
