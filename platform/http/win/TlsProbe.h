#pragma once

#include <windows.h>
// needs the types of windows.h
#include <wincrypt.h>

#include <memory>
#include <string>

namespace zs::win {

struct CertificateCloser {
    void operator()(PCCERT_CONTEXT certificate) const noexcept {
        CertFreeCertificateContext(certificate);
    }
};
using CertificateHandle = std::unique_ptr<const CERT_CONTEXT, CertificateCloser>;

/// The certificate a TLS server presents, learnt from a TLS 1.2 handshake of its own that
/// sends no application data, so that it can be checked before a request goes to the server.
/// `host` is also the server name sent; `connectMs` bounds the connection, `stallMs` each wait
/// for the server during the handshake. Raises EWinHttpError naming the step that failed.
CertificateHandle ServerCertificate(const std::wstring& host, unsigned short port, DWORD connectMs,
                                    DWORD stallMs);

}  // namespace zs::win
