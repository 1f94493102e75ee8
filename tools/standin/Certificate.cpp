/*
 * Creates a self-signed P-256 certificate and its key with OpenSSL and writes both as PEM files.
 * Every OpenSSL call goes through Check or Fail, which turn a failure into a std::runtime_error
 * carrying OpenSSL's queued reason. Owned frees each OpenSSL object and file when it leaves scope,
 * also on a throw. The certificate names itself as issuer and is marked as a CA, so the file can
 * act as its own trust anchor.
 */
#include "Certificate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace standin {
namespace {

// One functor serves every Owned type by overloading on the pointer type, so each object is
// released with its matching OpenSSL free call or fclose.
struct Deleter {
    void operator()(EVP_PKEY* p) const noexcept { EVP_PKEY_free(p); }
    void operator()(X509* p) const noexcept { X509_free(p); }
    void operator()(X509_EXTENSION* p) const noexcept { X509_EXTENSION_free(p); }
    void operator()(BIGNUM* p) const noexcept { BN_free(p); }
    void operator()(FILE* p) const noexcept { std::fclose(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Deleter>;

// Takes the oldest error from this thread's OpenSSL error queue; with an empty queue the message
// reads unknown reason.
[[noreturn]] void Fail(const std::string& what) {
    char reason[256] = "unknown reason";
    if (const unsigned long code = ERR_get_error(); code != 0)
        ERR_error_string_n(code, reason, sizeof reason);
    throw std::runtime_error(what + ": " + reason);
}

// OpenSSL reports failure as zero or a negative value, so any rc of 1 or more passes.
void Check(int rc, const char* what) {
    if (rc <= 0)
        Fail(what);
}

bool IsIpAddress(const std::string& name) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, name.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

// Passing the certificate as both issuer and subject lets the hash subject key identifier be
// computed from its own public key.
void AddExtension(X509* cert, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    Owned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    if (!ext)
        Fail("certificate extension " + value);
    Check(X509_add_ext(cert, ext.get(), -1), "X509_add_ext");
}

// The mode applies only when the file is created; an existing file is truncated and keeps its
// permissions.
Owned<FILE> OpenForWriting(const std::string& path, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        throw std::runtime_error("cannot write " + path);
    FILE* file = fdopen(fd, "w");
    if (file == nullptr) {
        ::close(fd);
        throw std::runtime_error("cannot write " + path);
    }
    return Owned<FILE>(file);
}

}  // namespace

void WriteSelfSignedCertificate(const std::vector<std::string>& names, const std::string& certPath,
                                const std::string& keyPath) {
    if (names.empty())
        throw std::runtime_error("a certificate needs at least one name");
    Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    if (!key)
        Fail("key generation");

    Owned<X509> cert(X509_new());
    Check(X509_set_version(cert.get(), X509_VERSION_3), "X509_set_version");
    Owned<BIGNUM> serial(BN_new());
    Check(BN_rand(serial.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY), "BN_rand");
    Check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) != nullptr,
          "serial number");
    // Valid from a day before now until 3650 days after now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3650L * 24 * 3600);
    Check(X509_set_pubkey(cert.get(), key.get()), "X509_set_pubkey");

    X509_NAME* subject = X509_get_subject_name(cert.get());
    Check(X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>("zeitsync-standin"), -1,
                                     -1, 0),
          "subject");
    Check(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(names.front().c_str()),
                                     -1, -1, 0),
          "subject");
    Check(X509_set_issuer_name(cert.get(), subject), "X509_set_issuer_name");

    std::string altNames;
    for (const auto& name : names)
        altNames +=
            (altNames.empty() ? "" : ",") + std::string(IsIpAddress(name) ? "IP:" : "DNS:") + name;
    AddExtension(cert.get(), NID_subject_alt_name, altNames);
    AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    AddExtension(cert.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), NID_subject_key_identifier, "hash");
    Check(X509_sign(cert.get(), key.get(), EVP_sha256()), "X509_sign");

    {
        Owned<FILE> out = OpenForWriting(keyPath, 0600);
        Check(PEM_write_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr),
              "PEM_write_PrivateKey");
    }
    Owned<FILE> out = OpenForWriting(certPath, 0644);
    Check(PEM_write_X509(out.get(), cert.get()), "PEM_write_X509");
}

}  // namespace standin
