#pragma once

#include <string>

namespace zs::detail {

/// The operating system's side of the run lock: a file descriptor (CRT descriptor on Windows)
/// of the opened lock file, -1 when it cannot be opened (errno tells why).
int OpenLockFile(const std::string& path);
/// Takes an exclusive lock without waiting; false when another process holds it. Raises
/// Exception naming `path` for any other failure.
bool TryLockFile(int fd, const std::string& path);
/// Releases the lock with the file.
void CloseLockFile(int fd) noexcept;

}  // namespace zs::detail
