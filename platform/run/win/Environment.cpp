/*
 * Reads an environment variable through the wide API and returns it as UTF-8, or nullopt when it
 * is not set.
 */
#include "platform/run/Environment.h"

#include "platform/text/win/WideText.h"

namespace zs {

std::optional<std::string> GetEnv(const char* name) {
    const std::wstring wideName = win::Widen(name);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    // A size of zero means unset or set but empty; only ERROR_ENVVAR_NOT_FOUND gives nullopt, any
    // other case an empty text.
    if (size == 0)
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                        : std::optional<std::string>("");
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    // The first call counts the terminating null and the second returns the length without it, so
    // the resize drops it.
    value.resize(length);
    return win::Narrow(value);
}

}  // namespace zs
