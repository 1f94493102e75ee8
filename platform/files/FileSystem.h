#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zs {

/// Full path of the running executable, symbolic links resolved.
std::string ExecutablePath();
/// Whether a directory exists; a path in the stored form with '\' separators is mapped to '/'.
bool DirectoryExists(const std::string& path);
/// Whether the running account may read and write the file at `path`.
bool AccountCanReadAndWrite(const std::string& path);

/// A path from the program's UTF-8 text; on Windows it reaches the system in UTF-16.
std::filesystem::path PathFromUtf8(std::string_view utf8);
/// A path as the program's UTF-8 text.
std::string Utf8FromPath(const std::filesystem::path& path);

}  // namespace zs
