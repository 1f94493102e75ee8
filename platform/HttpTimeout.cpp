#include "platform/HttpTimeout.h"

#include <charconv>
#include <string>

#include "platform/Environment.h"
#include "platform/Errors.h"

namespace zs {

std::chrono::seconds StallTimeoutFromEnvironment() {
    constexpr std::chrono::seconds kDefault{120};
    const auto text = GetEnv("ZEITSYNC_HTTP_TIMEOUT");
    if (!text || text->empty())
        return kDefault;
    std::int32_t seconds = 0;
    const char* last = text->data() + text->size();
    const auto [end, ec] = std::from_chars(text->data(), last, seconds);
    if (ec != std::errc() || end != last || seconds < 1)
        throw Exception("ZEITSYNC_HTTP_TIMEOUT ist keine Anzahl Sekunden (ganze Zahl ab 1): \"" +
                        *text + "\"");
    return std::chrono::seconds{seconds};
}

}  // namespace zs
