#pragma once

#include <optional>
#include <string>

namespace zs {

/// The value of an environment variable; nullopt when it is not set.
std::optional<std::string> GetEnv(const char* name);

}  // namespace zs
