#pragma once

#include <string>

namespace zs::detail {

/// The operating system's side of the run lock: a file descriptor (CRT descriptor on Windows)
/// of the opened lock file. A new file is private to the account (shared with the group when
/// the directory is its group's); a link or anything but a plain file at `path` is never
/// opened. Raises Exception naming `path` and why when it cannot be opened.
int OpenLockFile(const std::string& path);
/// Takes an exclusive lock without waiting; false when another process holds it. Raises
/// Exception naming `path` for any other failure.
bool TryLockFile(int fd, const std::string& path);
/// Who holds the lock of `fd` when that is a process of another account: "nobody (uid 65534),
/// PID 4711", or "nobody (uid 65534), dem die Sperrdatei gehört" when the process that took it
/// has passed it on; empty when it is this account's or cannot be told.
std::string ForeignLockHolder(int fd);
/// Releases the lock with the file.
void CloseLockFile(int fd) noexcept;

}  // namespace zs::detail
