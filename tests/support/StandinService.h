#pragma once

#include <sys/types.h>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/Process.h"

namespace zs::test {

/// "*" and the 40 upper-case hex digits of SHA-1(SHA-1(bytes)), computed by the openssl
/// command-line tool, independently of the program's own digest code.
std::string OpensslDigest(const std::string& bytes);

/// How the stand-in is started.
struct StandinOptions {
    std::int64_t firmenId = 17;
    std::string password = "geheim";
    /// What getdata4.php serves until deldata.php deletes it.
    std::string scenario = R"({"zeiten":[],"mitzeiten":[]})";
    /// Further command-line switches of zeitsync-standin, e.g. {"--tls13-only"} or
    /// {"--cert-names", "other.invalid"}.
    std::vector<std::string> extraArgs{};
};

/// A reply the stand-in gives instead of (or around) its own answer; see
/// tools/standin/README.md. Unset members leave the stand-in's own answer as it is.
struct StandinReply {
    std::string path{};    ///< endpoint ("getdata4.php", ...); empty: every request
    std::string method{};  ///< empty: every method
    std::optional<int> status{};
    std::optional<std::string> body{};  ///< bytes, sent as they are
    std::optional<std::string> contentType{};
    std::optional<std::string> charset{};  ///< "" sends "text/html" without a charset
    bool bom = false;                      ///< prepends the UTF-8 byte-order mark
    std::string location{};
    std::string setCookie{};
    int holdMs = 0;
    int trickleBytesPerSecond = 0;  ///< sends the body this many bytes a second
    int trickleMs = 0;  ///< the body one byte at a time, this long before each
    bool chunked = false;  ///< the body in chunks, without a Content-Length
};

/// One request as the stand-in received it.
struct StandinRequest {
    std::string method;
    std::string path;     ///< "/getdata4.php"
    std::string query;    ///< raw, without "?"
    std::string version;  ///< "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string tls;     ///< "TLSv1.2"
    std::string sni;     ///< server name the client sent; empty when none
    int remotePort = 0;  ///< tells connections apart

    /// The value of a header (name in any case); nullopt when it was not sent.
    std::optional<std::string> header(const std::string& name) const;
};

/// A running zeitsync-standin on 127.0.0.1 with a self-signed certificate, stopped with the
/// object. Typical use:
///
///     StandinService service;                       // firm 17, password "geheim"
///     auto env = service.clientEnvironment();        // ZEITSYNC_SERVICE_URL, ZEITSYNC_CA_FILE
///     service.setReplies({{.path = "getdata4.php", .status = 500}});
///     ... run the client ...
///     auto sent = service.requests();                // what the client sent, in order
class StandinService {
  public:
    explicit StandinService(StandinOptions options = {});
    ~StandinService();
    StandinService(const StandinService&) = delete;
    StandinService& operator=(const StandinService&) = delete;

    int port() const { return port_; }
    /// A port the stand-in wrote to a file of its directory ("stall-tcp-port" and
    /// "stall-tls-port" with "--stall-ports" in extraArgs).
    int portFrom(const std::string& portFile) const;
    /// "https://127.0.0.1:<port>/" (or another host name that resolves to 127.0.0.1).
    std::string baseUrl(const std::string& host = "127.0.0.1") const;
    /// The PEM file the client must trust (the generated certificate; with "--cert" in
    /// extraArgs, that file instead).
    std::string caFile() const;
    /// The environment that points zeitsync at this stand-in.
    std::map<std::string, std::string> clientEnvironment() const;
    /// The password digest as the service expects it (OpensslDigest of an ASCII password).
    std::string expectedDigest() const;

    /// Replaces the reply rules; the first rule that matches a request applies.
    void setReplies(const std::vector<StandinReply>& replies);
    void clearReplies() { setReplies({}); }

    /// Every request received so far, in order.
    std::vector<StandinRequest> requests() const;
    /// The last upload document the service accepted, byte for byte; empty when none.
    std::string lastUpload() const;
    /// What the stand-in wrote to its standard output and error.
    std::string output() const;

    /// Sends SIGTERM and waits; returns the exit code (0 for a clean stop). Called by the
    /// destructor when not called before.
    int stop();

  private:
    StandinOptions options_;
    TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace zs::test
