#include "platform/http/HttpReplyLimit.h"

#include <string>

#include "platform/run/Environment.h"
#include "platform/run/Errors.h"
#include "platform/text/IntegerText.h"

namespace zs {

std::size_t ReplyLimitFromEnvironment() {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    constexpr std::size_t kDefaultMiB = 256;
    // A limit beyond what a 32-bit count of bytes holds is no limit a reply can reach here.
    constexpr std::int32_t kMostMiB = 4095;
    const auto text = GetEnv("ZEITSYNC_MAX_REPLY_MB");
    if (!text || text->empty())
        return kDefaultMiB * kMiB;
    const auto mib = ParseInt32(*text);
    if (!mib || *mib < 1 || *mib > kMostMiB)
        throw Exception("ZEITSYNC_MAX_REPLY_MB ist keine Größe in MiB (ganze Zahl von 1 bis " +
                        std::to_string(kMostMiB) + "): \"" + *text + "\"");
    return static_cast<std::size_t>(*mib) * kMiB;
}

std::string ReplyTooLargeMessage(std::size_t limit) {
    return "Die Antwort des Dienstes ist größer als " + std::to_string(limit >> 20) +
           " MiB (ZEITSYNC_MAX_REPLY_MB) und wird nicht gelesen";
}

}  // namespace zs
