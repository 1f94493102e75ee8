#pragma once

#include <string>
#include <vector>

namespace standin {

/// Writes a fresh self-signed certificate (PEM) and its private key (PEM, mode 0600) for the
/// given names; a name that reads as an IPv4 or IPv6 address becomes an IP entry of the
/// subject alternative names, any other a DNS entry. The first name is also the common name.
/// Throws std::runtime_error with OpenSSL's reason.
void WriteSelfSignedCertificate(const std::vector<std::string>& names, const std::string& certPath,
                                const std::string& keyPath);

}  // namespace standin
