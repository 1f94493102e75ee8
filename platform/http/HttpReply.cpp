#include "platform/http/HttpReply.h"

#include <utility>

#include "platform/text/TextCodec.h"

namespace zs {

std::string CharsetOf(std::string_view contentType) {
    std::size_t pos = contentType.find(';');
    while (pos != std::string_view::npos) {
        const std::size_t next = contentType.find(';', pos + 1);
        const std::string_view param = contentType.substr(pos + 1, next - pos - 1);
        const std::size_t eq = param.find('=');
        if (eq != std::string_view::npos &&
            AsciiEqualsNoCase(TrimBlanks(param.substr(0, eq)), "charset")) {
            std::string_view value = TrimBlanks(param.substr(eq + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return std::string(value);
        }
        pos = next;
    }
    return {};
}

std::string DecodeReply(std::string body, std::string_view contentType) {
    std::string text;
    const std::string charset = CharsetOf(contentType);
    if (charset.empty() || !DecodeOwnedToUtf8(std::move(body), charset, text))
        // DecodeOwnedToUtf8 takes the bytes over only when it succeeds.
        text = Latin1ToUtf8(body);  // NOLINT(bugprone-use-after-move)
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (text.starts_with(kBom))
        text.erase(0, kBom.size());
    return text;
}

}  // namespace zs
