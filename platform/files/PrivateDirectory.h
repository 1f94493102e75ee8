#pragma once

#include <filesystem>
#include <string>

namespace zs {

/// A new directory under `parent`, named `prefix` and a fresh suffix, that only this account
/// may enter (0700 on POSIX systems; on Windows the account's own temporary directory keeps
/// others out). Raises Exception naming `parent` and why.
std::filesystem::path MakePrivateDirectory(const std::filesystem::path& parent,
                                           const std::string& prefix);

/// Whether `path` is a directory itself, not a link to one, and belongs to this account.
bool IsOwnDirectory(const std::filesystem::path& path);

}  // namespace zs
