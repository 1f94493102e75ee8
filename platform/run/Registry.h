#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zs {

/// The current user's registry. On Windows the real one (HKEY_CURRENT_USER, DWORD values). On
/// Linux a directory tree stands in for it: the key "Software\Holvik\Orvex\" is the directory
/// ${XDG_CONFIG_HOME:-$HOME/.config}/Holvik/Orvex/ (a leading "Software\" dropped) and a value
/// is a file in it holding a decimal 32-bit integer.
class Registry {
  public:
    /// The value, or nullopt when the key or the value does not exist. A value that is not a
    /// 32-bit integer raises ERegistryError naming the value (file).
    static std::optional<std::int32_t> ReadInteger(std::string_view key, std::string_view name);
    /// Creates the key when needed and writes the value; raises ERegistryError on failure.
    static void WriteInteger(std::string_view key, std::string_view name, std::int32_t value);
    /// Where a value is kept: the file, or the full registry path on Windows.
    static std::string ValuePath(std::string_view key, std::string_view name);
};

}  // namespace zs
