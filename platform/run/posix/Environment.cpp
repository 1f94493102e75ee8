/*
 * Copies one environment variable's value, keeping an unset variable (nullopt) apart from an empty
 * one.
 */
#include "platform/run/Environment.h"

#include <cstdlib>

namespace zs {

std::optional<std::string> GetEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

}  // namespace zs
