#include "platform/http/HttpTimeout.h"

#include <string>

#include "platform/run/Environment.h"
#include "platform/run/Errors.h"
#include "platform/text/IntegerText.h"

namespace zs {

std::chrono::seconds SecondsFromEnvironment(const char* name, std::chrono::seconds fallback) {
    const auto text = GetEnv(name);
    if (!text || text->empty())
        return fallback;
    const auto seconds = ParseInt32(*text);
    if (!seconds || *seconds < 1)
        throw Exception(std::string(name) + " ist keine Anzahl Sekunden (ganze Zahl ab 1): \"" +
                        *text + "\"");
    return std::chrono::seconds{*seconds};
}

std::chrono::seconds StallTimeoutFromEnvironment() {
    return SecondsFromEnvironment("ZEITSYNC_HTTP_TIMEOUT", std::chrono::seconds{120});
}

std::chrono::seconds DatabaseConnectTimeoutFromEnvironment() {
    return SecondsFromEnvironment("ZEITSYNC_DB_CONNECT_TIMEOUT", std::chrono::seconds{30});
}

}  // namespace zs
