#pragma once

#include <chrono>

namespace zs {

/// The no-progress limit of the service requests: ZEITSYNC_HTTP_TIMEOUT, else 120 s.
std::chrono::seconds StallTimeout();

/// How many no-progress limits one request may last in all: a service that sends a byte now
/// and then makes progress, and must not hold the run for longer than this.
inline constexpr int kRequestLimitInStalls = 10;

}  // namespace zs
