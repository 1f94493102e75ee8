#include "platform/text/IntegerText.h"

#include <charconv>

namespace zs {
namespace {

template <class T>
std::optional<T> Parse(std::string_view text) {
    // from_chars reads a '-' itself but refuses a '+', so only a '+' is taken off here; the
    // digits after it must then start with a digit, not with a second sign.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-'))
            return std::nullopt;
    }
    T value{};
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(text.data(), last, value);
    if (text.empty() || ec != std::errc() || end != last)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::int32_t> ParseInt32(std::string_view text) {
    return Parse<std::int32_t>(text);
}

std::optional<std::int64_t> ParseInt64(std::string_view text) {
    return Parse<std::int64_t>(text);
}

}  // namespace zs
