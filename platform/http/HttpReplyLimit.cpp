#include "platform/http/HttpReplyLimit.h"

#include <string>

#include "platform/run/Settings.h"

namespace zs {

// The setting's maximum, 4095 MiB, keeps the limit within what a 32-bit count of bytes holds.
std::size_t ReplyLimit() {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    return static_cast<std::size_t>(Settings::Number(Setting::MaxReplyMb)) * kMiB;
}

std::string ReplyTooLargeMessage(std::size_t limit) {
    return "Die Antwort des Dienstes ist größer als " + std::to_string(limit >> 20) +
           " MiB (ZEITSYNC_MAX_REPLY_MB) und wird nicht gelesen";
}

}  // namespace zs
