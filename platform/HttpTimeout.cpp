/*
 * Reads the service requests' no-progress limit from the environment.
 */
#include "platform/HttpTimeout.h"

#include <string>

#include "platform/Environment.h"
#include "platform/Errors.h"
#include "platform/IntegerText.h"

namespace zs {

std::chrono::seconds StallTimeoutFromEnvironment() {
    constexpr std::chrono::seconds kDefault{120};
    const auto text = GetEnv("ZEITSYNC_HTTP_TIMEOUT");
    if (!text || text->empty())
        return kDefault;
    // For example "30" gives 30 s, while "0", "-5" or "abc" throw; an unset or empty setting gives
    // 120 s.
    const auto seconds = ParseInt32(*text);
    if (!seconds || *seconds < 1)
        throw Exception("ZEITSYNC_HTTP_TIMEOUT ist keine Anzahl Sekunden (ganze Zahl ab 1): \"" +
                        *text + "\"");
    return std::chrono::seconds{*seconds};
}

}  // namespace zs
