#pragma once

#include <chrono>

namespace zs {

/// A time-out setting of the environment in whole seconds (at least 1); `fallback` when it is
/// not set. A value that is not such a number raises Exception naming the setting and the
/// value.
std::chrono::seconds SecondsFromEnvironment(const char* name, std::chrono::seconds fallback);

/// The no-progress limit of the service requests: ZEITSYNC_HTTP_TIMEOUT, else 120 s.
std::chrono::seconds StallTimeoutFromEnvironment();

/// How many no-progress limits one request may last in all: a service that sends a byte now
/// and then makes progress, and must not hold the run for longer than this.
inline constexpr int kRequestLimitInStalls = 10;

/// How long a database server may take to answer a connect: ZEITSYNC_DB_CONNECT_TIMEOUT,
/// else 30 s.
std::chrono::seconds DatabaseConnectTimeoutFromEnvironment();

}  // namespace zs
