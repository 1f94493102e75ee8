#include "platform/http/HttpClient.h"
#include "platform/http/UrlRedaction.h"

#include <windows.h>

#include <wincrypt.h>
#include <winhttp.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <type_traits>

#include "platform/http/HttpReply.h"
#include "platform/http/HttpReplyLimit.h"
#include "platform/http/win/TlsProbe.h"
#include "platform/run/Errors.h"
#include "platform/text/IntegerText.h"
#include "platform/text/win/WideText.h"

#ifndef WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY
#define WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY 4
#endif
#ifndef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3 0x00002000
#endif

namespace zs {
namespace {

struct InternetCloser {
    void operator()(HINTERNET handle) const noexcept { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

struct StoreCloser {
    void operator()(HCERTSTORE store) const noexcept { CertCloseStore(store, 0); }
};
using StoreHandle = std::unique_ptr<void, StoreCloser>;

using CertHandle = win::CertificateHandle;

struct ChainCloser {
    void operator()(PCCERT_CHAIN_CONTEXT chain) const noexcept { CertFreeCertificateChain(chain); }
};
using ChainHandle = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainCloser>;

[[noreturn]] void Fail(const std::string& step) {
    const DWORD code = GetLastError();
    EWinHttpError error(step + ": WinHTTP-Fehler " +
                        win::ErrorText(code, GetModuleHandleW(L"winhttp.dll")));
    if (code == ERROR_WINHTTP_SECURE_FAILURE)
        error.setHint(kUntrustedCertificateHint);
    throw error;
}

// The certificates of a PEM file in a memory store of their own.
StoreHandle LoadCaFile(const std::string& path) {
    std::ifstream in(std::filesystem::path(win::Widen(path)), std::ios::binary);
    if (!in)
        throw EWinHttpError("CA-Datei " + path + " kann nicht gelesen werden");
    std::ostringstream content;
    content << in.rdbuf();
    const std::string pem = content.str();
    StoreHandle store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    if (!store)
        Fail("CertOpenStore");
    constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
    int count = 0;
    for (std::size_t pos = pem.find(kBegin); pos != std::string::npos;
         pos = pem.find(kBegin, pos + 1)) {
        const std::size_t end = pem.find(kEnd, pos);
        if (end == std::string::npos)
            break;
        const std::string block = pem.substr(pos, end + kEnd.size() - pos);
        DWORD size = 0;
        if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                  CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
            continue;
        std::string der(size, '\0');
        CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                             CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &size,
                             nullptr, nullptr);
        if (CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING,
                                             reinterpret_cast<const BYTE*>(der.data()), size,
                                             CERT_STORE_ADD_ALWAYS, nullptr))
            ++count;
    }
    if (count == 0)
        throw EWinHttpError("CA-Datei " + path + " enthält kein Zertifikat");
    return store;
}

// Whether the server's chain, built with the CA file's certificates at hand, is sound, ends in
// one of them and names `host`. An untrusted root is expected (the file's CA is not in the
// Windows store); every other defect of the chain refuses it.
bool ChainEndsInCaFile(PCCERT_CONTEXT server, HCERTSTORE caStore, const std::wstring& host) {
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    PCCERT_CHAIN_CONTEXT raw = nullptr;
    if (!CertGetCertificateChain(nullptr, server, nullptr, caStore, &para, 0, nullptr, &raw))
        return false;
    const ChainHandle chain(raw);
    constexpr DWORD kTolerated = CERT_TRUST_IS_UNTRUSTED_ROOT |
                                 CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                                 CERT_TRUST_IS_OFFLINE_REVOCATION;
    if ((chain->TrustStatus.dwErrorStatus & ~kTolerated) != 0 || chain->cChain == 0)
        return false;
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    if (simple->cElement == 0)
        return false;
    const PCCERT_CONTEXT top = simple->rgpElement[simple->cElement - 1]->pCertContext;
    const CertHandle match(CertFindCertificateInStore(caStore, X509_ASN_ENCODING, 0,
                                                      CERT_FIND_EXISTING, top, nullptr));
    if (match == nullptr)
        return false;
    // The name, and the server's use of the certificate, as WinHTTP itself would check them.
    std::wstring name = host;
    HTTPSPolicyCallbackData ssl{};
    ssl.cbStruct = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    ssl.pwszServerName = name.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    return CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status) &&
           status.dwError == 0;
}

std::wstring QueryHeader(HINTERNET request, DWORD info) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
        return {};
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX))
        return {};
    value.resize(size / sizeof(wchar_t));
    return value;
}

DWORD Milliseconds(std::chrono::seconds s) {
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(s).count());
}

}  // namespace

// The proxy a request goes to, "host:port (WinHTTP)"; empty for a direct connection.
std::string ProxyOf(HINTERNET request) {
    WINHTTP_PROXY_INFO info{};
    DWORD size = sizeof info;
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_PROXY, &info, &size))
        return {};
    std::string proxy;
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy != nullptr)
        proxy = win::Narrow(info.lpszProxy) + " (WinHTTP)";
    // The option hands over buffers of its own for the caller to free.
    if (info.lpszProxy != nullptr)
        GlobalFree(info.lpszProxy);
    if (info.lpszProxyBypass != nullptr)
        GlobalFree(info.lpszProxyBypass);
    return proxy;
}

struct HttpClient::Impl {
    HttpClientOptions options;
    InternetHandle session;
    StoreHandle caStore;
    /// The certificate the server showed to the check before the request (with a CA file).
    CertHandle checkedCertificate;
    std::string certificateError;
    /// The proxy of the last request, for proxy().
    std::string proxy;

    explicit Impl(HttpClientOptions o) : options(std::move(o)) {
        if (!options.caFile.empty())
            caStore = LoadCaFile(options.caFile);
        // The system's proxy, found as the system finds it (settings, script, discovery);
        // Windows before 8.1 knows only the one set with "netsh winhttp set proxy".
        for (const DWORD access : {DWORD{WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY},
                                   DWORD{WINHTTP_ACCESS_TYPE_DEFAULT_PROXY}}) {
            session.reset(WinHttpOpen(win::Widen(options.userAgent).c_str(), access,
                                      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
            if (session)
                break;
        }
        if (!session)
            Fail("WinHttpOpen");
        DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
        if (!WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                              sizeof protocols)) {
            // Windows before 11 / Server 2022 knows no TLS 1.3 here.
            protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
            if (!WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                                  sizeof protocols))
                Fail("TLS 1.2");
        }
        const auto connectMs = static_cast<int>(Milliseconds(options.connectTimeout));
        const auto stallMs = static_cast<int>(Milliseconds(options.stallTimeout));
        if (!WinHttpSetTimeouts(session.get(), connectMs, connectMs, stallMs, stallMs))
            Fail("WinHttpSetTimeouts");
        DWORD responseMs = static_cast<DWORD>(stallMs);
        if (!WinHttpSetOption(session.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseMs,
                              sizeof responseMs))
            Fail("WinHttpSetOption");
    }

    // With a CA file of its own the program has Windows accept an unknown root and checks the
    // chain itself. WinHTTP offers no point between handshake and request at which a request
    // is certain to stay unsent (under some implementations it leaves even after its handle
    // was closed in the callback below), so the server's certificate is checked first on a
    // handshake of the program's own that sends nothing: nothing, the password digest in the
    // address included, goes to an untrusted server. The callback then makes sure that the
    // request's connection shows the same certificate.
    void checkServerCertificate(const std::wstring& host, INTERNET_PORT port) {
        const auto connectMs = Milliseconds(options.connectTimeout);
        const auto stallMs = Milliseconds(options.stallTimeout);
        CertHandle shown = win::ServerCertificate(host, port, connectMs, stallMs);
        if (!ChainEndsInCaFile(shown.get(), caStore.get(), host))
            throw EWinHttpError("TLS: das Serverzertifikat von " + win::Narrow(host) +
                                " ist nicht von " + options.caFile + " beglaubigt");
        checkedCertificate = std::move(shown);
    }

    // Runs before the request leaves, on the new TLS connection.
    static void CALLBACK onStatus(HINTERNET request, DWORD_PTR context, DWORD status, LPVOID,
                                  DWORD) {
        if (status != WINHTTP_CALLBACK_STATUS_SENDING_REQUEST || context == 0)
            return;
        Impl& self = *reinterpret_cast<Impl*>(context);
        PCCERT_CONTEXT raw = nullptr;
        // The option hands over the certificate's pointer, so the buffer is one pointer wide.
        DWORD size = sizeof raw;  // NOLINT(bugprone-sizeof-expression)
        if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &raw, &size) ||
            raw == nullptr) {
            self.certificateError = "das Serverzertifikat fehlt";
        } else {
            const CertHandle server(raw);
            if (!self.checkedCertificate ||
                !CertCompareCertificate(X509_ASN_ENCODING, server->pCertInfo,
                                        self.checkedCertificate->pCertInfo))
                self.certificateError = "das Serverzertifikat ist nicht das geprüfte";
        }
        if (!self.certificateError.empty())
            WinHttpCloseHandle(request);
    }

    std::string perform(const wchar_t* method, const std::string& url, std::string_view body,
                        const wchar_t* version) {
        const auto started = std::chrono::steady_clock::now();
        const std::wstring wideUrl = win::Widen(url);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        parts.dwHostNameLength = static_cast<DWORD>(-1);
        parts.dwUrlPathLength = static_cast<DWORD>(-1);
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts))
            Fail("Adresse " + ForMessage(url));
        if (parts.nScheme != INTERNET_SCHEME_HTTPS)
            throw EWinHttpError("Nur https-Adressen sind erlaubt: " + ForMessage(url));
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
        path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

        if (caStore)
            checkServerCertificate(host, parts.nPort);
        const InternetHandle connection(
            WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
        if (!connection)
            Fail("WinHttpConnect");
        InternetHandle request(WinHttpOpenRequest(connection.get(), method, path.c_str(), version,
                                                  WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                  WINHTTP_FLAG_SECURE));
        if (!request)
            Fail("WinHttpOpenRequest");
        // Every request on a connection of its own: the upload must not reuse a connection
        // an earlier request left open, and a run makes only a few requests.
        DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_KEEP_ALIVE;
        if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features,
                              sizeof features))
            Fail("WinHttpSetOption");
        if (caStore) {
            DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
            if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_SECURITY_FLAGS, &flags,
                                  sizeof flags))
                Fail("WinHttpSetOption");
            DWORD_PTR context = reinterpret_cast<DWORD_PTR>(this);
            WinHttpSetOption(request.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
            WinHttpSetStatusCallback(request.get(), &Impl::onStatus,
                                     WINHTTP_CALLBACK_FLAG_SEND_REQUEST, 0);
        }
        certificateError.clear();
        proxy.clear();
        const std::wstring headers = L"Accept: " + win::Widen(options.accept) + L"\r\n";
        const BOOL sent =
            WinHttpSendRequest(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                               const_cast<char*>(body.data()), static_cast<DWORD>(body.size()),
                               static_cast<DWORD>(body.size()), 0);
        if (!certificateError.empty()) {
            // The callback closed the request.
            (void)request.release();
            EWinHttpError error("TLS: " + certificateError);
            error.setHint(kUntrustedCertificateHint);
            throw error;
        }
        proxy = ProxyOf(request.get());
        const std::string way = proxy.empty() ? "" : " über Proxy " + proxy;
        if (!sent)
            Fail("Senden an " + ForMessage(url) + way);
        if (!WinHttpReceiveResponse(request.get(), nullptr))
            Fail("Antwort von " + ForMessage(url) + way);
        return readReply(request.get(), started);
    }

    // WinHTTP's time-outs apply to each wait; a service that sends a byte now and then never
    // meets them, so the whole request is bounded here.
    void requireWithinTotal(std::chrono::steady_clock::time_point started) const {
        if (options.totalTimeout.count() > 0 &&
            std::chrono::steady_clock::now() - started > options.totalTimeout)
            throw EWinHttpError("Zeitüberschreitung: die Anfrage dauerte länger als " +
                                std::to_string(options.totalTimeout.count()) +
                                " s (ZEITSYNC_HTTP_TIMEOUT)");
    }

    std::string readReply(HINTERNET request, std::chrono::steady_clock::time_point started) const {
        const std::size_t maxReplyBytes = options.maxReplyBytes;
        DWORD status = 0;
        DWORD size = sizeof status;
        WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
        // A reply that announces a length over the limit is refused before its body is read;
        // one without a length (chunked) once it grows past it.
        const auto announced =
            ParseInt64(win::Narrow(QueryHeader(request, WINHTTP_QUERY_CONTENT_LENGTH)));
        if (announced && static_cast<std::uint64_t>(*announced) > maxReplyBytes)
            throw EWinHttpError(ReplyTooLargeMessage(maxReplyBytes));
        std::string body;
        for (;;) {
            char buffer[8192];
            DWORD read = 0;
            if (!WinHttpReadData(request, buffer, sizeof buffer, &read))
                Fail("Antwort lesen");
            if (read == 0)
                break;
            if (read > maxReplyBytes - body.size())
                throw EWinHttpError(ReplyTooLargeMessage(maxReplyBytes));
            body.append(buffer, read);
            requireWithinTotal(started);
        }
        if (status < 200 || status > 299) {
            std::string line = win::Narrow(QueryHeader(request, WINHTTP_QUERY_VERSION)) + " " +
                               std::to_string(status);
            const std::string text = win::Narrow(QueryHeader(request, WINHTTP_QUERY_STATUS_TEXT));
            if (!text.empty())
                line += " " + text;
            EHttpError error(line, static_cast<long>(status));
            if (status == HTTP_STATUS_PROXY_AUTH_REQ)
                error.setHint(kProxyCredentialsHint);
            throw error;
        }
        return DecodeReply(std::move(body),
                           win::Narrow(QueryHeader(request, WINHTTP_QUERY_CONTENT_TYPE)));
    }
};

HttpClient::HttpClient(HttpClientOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

std::string HttpClient::proxy() const {
    return impl_->proxy;
}

std::string HttpClient::get(const std::string& url) {
    return impl_->perform(L"GET", url, {}, L"HTTP/1.1");
}

std::string HttpClient::post(const std::string& url, std::string_view body) {
    // The service expects the upload as HTTP/1.0 on a connection of its own.
    return impl_->perform(L"POST", url, body, L"HTTP/1.0");
}

}  // namespace zs
