#include "platform/http/HttpProxy.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "platform/run/Environment.h"
#include "platform/text/TextCodec.h"

namespace zs {
namespace {

// The first of the variables that is set to a non-empty value, with its name.
std::optional<std::pair<std::string, std::string>> FirstSet(
    std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (auto value = GetEnv(name); value && !value->empty())
            return std::pair{std::string(name), std::move(*value)};
    return std::nullopt;
}

// The authority of an address: what lies between "scheme://" and the path.
std::string_view Authority(std::string_view url) {
    const std::size_t scheme = url.find("://");
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    std::string_view authority = url.substr(start, end - start);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    return authority;
}

// Host and port of an authority; the port empty when none is given.
std::pair<std::string_view, std::string_view> HostAndPort(std::string_view authority) {
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return {authority.substr(1), {}};
        const std::string_view rest = authority.substr(close + 1);
        return {authority.substr(1, close - 1),
                rest.starts_with(':') ? rest.substr(1) : std::string_view()};
    }
    const std::size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos)
        return {authority, {}};
    return {authority.substr(0, colon), authority.substr(colon + 1)};
}

// Four decimal parts of 0 to 255, as an address is written in a URL.
std::optional<std::uint32_t> Ipv4(std::string_view text) {
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (!text.starts_with('.'))
                return std::nullopt;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        std::uint32_t value = 0;
        while (digits < text.size() && digits < 3 && text[digits] >= '0' && text[digits] <= '9')
            value = value * 10 + static_cast<std::uint32_t>(text[digits++] - '0');
        if (digits == 0 || value > 255)
            return std::nullopt;
        text.remove_prefix(digits);
        address = address << 8 | value;
    }
    if (!text.empty())
        return std::nullopt;
    return address;
}

// An entry a.b.c.d or a.b.c.d/n against an IPv4 host.
bool Ipv4Matches(std::uint32_t host, std::string_view entry) {
    const std::size_t slash = entry.find('/');
    const auto network = Ipv4(entry.substr(0, slash));
    if (!network)
        return false;
    int bits = 32;
    if (slash != std::string_view::npos) {
        const std::string_view digits = entry.substr(slash + 1);
        if (digits.empty() || digits.size() > 2 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        bits = std::stoi(std::string(digits));
        if (bits > 32)
            return false;
    }
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (host & mask) == (*network & mask);
}

bool NameMatches(std::string_view host, std::string_view entry) {
    while (entry.starts_with('.'))
        entry.remove_prefix(1);
    if (entry.empty() || entry.size() > host.size())
        return false;
    const std::string_view tail = host.substr(host.size() - entry.size());
    if (AsciiUpperCase(tail) != AsciiUpperCase(entry))
        return false;
    return entry.size() == host.size() || host[host.size() - entry.size() - 1] == '.';
}

}  // namespace

std::optional<HttpProxy> HttpProxy::For(std::string_view url) {
    auto proxy = FirstSet({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"});
    if (!proxy)
        return std::nullopt;
    if (const auto noProxy = FirstSet({"no_proxy", "NO_PROXY"});
        noProxy && Bypassed(HostOf(url), noProxy->second))
        return std::nullopt;
    return HttpProxy(std::move(proxy->second), std::move(proxy->first));
}

bool HttpProxy::Bypassed(std::string_view host, std::string_view noProxy) {
    while (host.ends_with('.'))
        host.remove_suffix(1);
    const auto hostIpv4 = Ipv4(host);
    const auto separator = [](char c) { return c == ',' || c == ' ' || c == '\t'; };
    std::size_t start = 0;
    while (start < noProxy.size()) {
        std::size_t end = start;
        while (end < noProxy.size() && !separator(noProxy[end]))
            ++end;
        std::string_view entry = noProxy.substr(start, end - start);
        start = end + 1;
        if (entry.empty())
            continue;
        if (entry == "*")
            return true;
        if (entry.starts_with('[') && entry.ends_with(']'))
            entry = entry.substr(1, entry.size() - 2);
        if (hostIpv4 ? Ipv4Matches(*hostIpv4, entry) : NameMatches(host, entry))
            return true;
    }
    return false;
}

std::string HttpProxy::HostOf(std::string_view url) {
    return std::string(HostAndPort(Authority(url)).first);
}

std::string HttpProxy::Description() const {
    const auto [host, port] = HostAndPort(Authority(url_));
    const bool tls = AsciiUpperCase(url_.substr(0, 8)) == "HTTPS://";
    const std::string shownHost = std::string(host).find(':') != std::string::npos
                                      ? "[" + std::string(host) + "]"
                                      : std::string(host);
    return shownHost + ":" +
           (port.empty() ? std::string(tls ? "443" : "1080") : std::string(port)) + " (" +
           variable_ + ")";
}

}  // namespace zs
