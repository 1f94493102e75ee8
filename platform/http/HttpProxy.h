#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zs {

/// The proxy an https request goes through, chosen from the environment by the rules of the
/// command-line clients: https_proxy, else HTTPS_PROXY, else all_proxy / ALL_PROXY, unless
/// no_proxy (or NO_PROXY) names the host. The tunnel carries TLS end to end: the proxy sees
/// the host and port, never the content.
class HttpProxy {
  public:
    /// The proxy for `url`; nullopt for a direct connection.
    static std::optional<HttpProxy> For(std::string_view url);

    /// Whether the list of a no_proxy variable (names, domains with or without a leading dot,
    /// addresses, IPv4 ranges as a.b.c.d/n, "*" for all; separated by commas or blanks) names
    /// `host`.
    static bool Bypassed(std::string_view host, std::string_view noProxy);

    /// The host of an address, without brackets around an IPv6 address.
    static std::string HostOf(std::string_view url);

    /// The proxy's address as set, credentials included: for the HTTP client only.
    const std::string& Url() const { return url_; }
    /// "host:port (variable)", for messages: never a user or password. A port not given is
    /// the client's default (1080; 443 for an https proxy).
    std::string Description() const;

  private:
    HttpProxy(std::string url, std::string variable)
        : url_(std::move(url)), variable_(std::move(variable)) {}

    std::string url_;
    std::string variable_;
};

}  // namespace zs
