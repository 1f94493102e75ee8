#include "platform/http/UrlRedaction.h"

namespace zs {

std::string WithoutUserInfo(std::string_view url) {
    const std::size_t scheme = url.find("://");
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    const std::string_view authority = url.substr(start, end - start);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos)
        return std::string(url);
    return std::string(url.substr(0, start)) + "***" + std::string(url.substr(start + at));
}

std::string ForMessage(std::string_view url) {
    return WithoutUserInfo(url.substr(0, url.find_first_of("?#")));
}

}  // namespace zs
