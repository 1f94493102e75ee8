#include "platform/http/HttpTimeout.h"

#include "platform/run/Settings.h"

namespace zs {

std::chrono::seconds StallTimeout() {
    return std::chrono::seconds{Settings::Number(Setting::HttpTimeout)};
}

}  // namespace zs
