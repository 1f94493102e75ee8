#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace zs {

/// The hint of an error about a service certificate the program does not trust.
inline constexpr const char* kUntrustedCertificateHint =
    "Dem Zertifikat des Dienstes wird nicht vertraut: ZEITSYNC_CA_FILE nennt die PEM-Datei der "
    "Zertifikate, denen statt denen des Systems vertraut werden soll";

/// The hint of a proxy that asks for credentials.
inline constexpr const char* kProxyCredentialsHint =
    "Der Proxy verlangt eine Anmeldung: Benutzer und Passwort gehören in die Adresse in "
    "https_proxy (http://BENUTZER:PASSWORT@HOST:PORT)";
/// The hint of a proxy that refuses the way to the service.
inline constexpr const char* kProxyRefusedHint =
    "Der Proxy lässt die Verbindung zum Dienst nicht zu: sein Verwalter muss die Adresse des "
    "Dienstes (Port 443) freigeben, oder no_proxy nennt den Dienst, wenn er ohne Proxy "
    "erreichbar ist";

/// Settings of the one HTTP client of a run.
struct HttpClientOptions {
    std::string userAgent;
    std::string accept = "*/*";
    /// PEM file of trusted certificates; empty: the system's trusted certificates.
    std::string caFile;
    /// Longest wait for the connection, TLS handshake included.
    std::chrono::seconds connectTimeout{30};
    /// A transfer that makes no progress for this long is aborted.
    std::chrono::seconds stallTimeout{120};
    /// A request that has not ended after this long is aborted, however it progresses (a
    /// service that trickles); zero: no such limit.
    std::chrono::seconds totalTimeout{0};
    /// A reply whose body is larger is refused: by its announced length before it is read,
    /// else as soon as it grows past the limit.
    std::size_t maxReplyBytes = std::size_t{256} << 20;
};

/// HTTPS client over libcurl: TLS 1.2 only with SNI, the server certificate verified
/// (peer and host name), cookies kept in memory for the life of the client, redirects not
/// followed. A proxy is taken from the system: on Linux from the environment (HttpProxy), on
/// Windows WinHTTP's; TLS goes through it end to end, in a tunnel. Replies are returned as UTF-8
/// text, decoded by their declared charset (ISO-8859-1 when none or unknown, invalid bytes as
/// U+FFFD), one leading U+FEFF removed. A status outside 200-299 raises EHttpError with the status
/// line; transport failures raise ECurlError with curl's message.
class HttpClient {
  public:
    explicit HttpClient(HttpClientOptions options);
    ~HttpClient();
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;

    /// GET over HTTP/1.1.
    std::string get(const std::string& url);
    /// POST over HTTP/1.0 on a fresh connection, with no Content-Type header; `body` is sent
    /// as it is (bytes).
    std::string post(const std::string& url, std::string_view body);

    /// The proxy the last request went to, as "host:port (where it was set)"; empty for a
    /// direct connection.
    std::string proxy() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zs
