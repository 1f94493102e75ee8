#pragma once

#include <chrono>

namespace zs {

/// The no-progress limit of the service requests: ZEITSYNC_HTTP_TIMEOUT in whole seconds
/// (at least 1), else 120 s. A value that is not such a number raises Exception naming the
/// setting and the value.
std::chrono::seconds StallTimeoutFromEnvironment();

}  // namespace zs
