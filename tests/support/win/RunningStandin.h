#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zs::test {

/// One request as the stand-in logged it (requests.jsonl in its directory).
struct LoggedRequest {
    std::string method;
    std::string path;     ///< "/getdata4.php"
    std::string query;    ///< raw, without "?"
    std::string version;  ///< "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  ///< the bytes as received
    std::string sni;   ///< server name the client sent; empty when none
    int remotePort = 0;

    /// The value of a header (name in any case); nullopt when it was not sent.
    std::optional<std::string> header(const std::string& name) const;
};

/// A zeitsync-standin that tools/windows-tests.sh runs on this machine for the Windows test
/// set, seen from wine through its directory, whose Windows path an environment variable
/// holds: its address (by host name, since wine matches no address entries of a certificate),
/// its certificate and its request log. Firm 17, password "geheim".
class RunningStandin {
  public:
    /// Raises std::runtime_error when `variable` is not set: the tests need the script.
    explicit RunningStandin(const char* variable = "ZEITSYNC_TEST_STANDIN");

    /// "https://localhost:<port>/" with the port from the file `portFile` of its directory:
    /// "port" for the service, "stall-tcp-port" and "stall-tls-port" for the stalling ones.
    std::string baseUrl(const std::string& portFile = "port") const;
    /// The PEM file of its self-signed certificate.
    std::string caFile() const;
    /// Every request logged so far whose path is `path` ("/x.php"), in order.
    std::vector<LoggedRequest> requestsTo(const std::string& path) const;

    /// "*" and the digest of "geheim", as the service expects it.
    static constexpr const char* kDigest = "*462366917EEDD1970A48E87D8EF59EB67D2CA26F";

  private:
    std::string file(const std::string& name) const;
    std::string dir_;
};

}  // namespace zs::test
