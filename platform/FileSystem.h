#pragma once

#include <string>

namespace zs {

/// Full path of the running executable, symbolic links resolved.
std::string ExecutablePath();
/// Whether a directory exists; a path in the stored form with '\' separators is mapped to '/'.
bool DirectoryExists(const std::string& path);

}  // namespace zs
