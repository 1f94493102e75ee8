/*
 * Grants one run per identity through a lock file. The identity is hashed into a file name inside
 * a lock directory, and the file is opened and exclusively locked without waiting. RunLock then
 * owns the descriptor and closes it, releasing the lock, when destroyed. It is move-only, and an
 * fd_ of -1 marks an object whose descriptor has been moved away.
 */
#include "platform/RunLock.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/Environment.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/LockFile.h"
#include "platform/Sha1.h"

namespace zs {
namespace {

// Uses ZEITSYNC_LOCK_DIR when it is set and non-empty, else the system temporary directory, and
// /tmp when that cannot be determined.
std::filesystem::path LockDirectory() {
    if (const auto dir = GetEnv("ZEITSYNC_LOCK_DIR"); dir && !dir->empty())
        return PathFromUtf8(*dir);
    std::error_code ec;
    auto temp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : temp;
}

}  // namespace

// The name is "zeitsync-" plus the first 16 hex digits of the SHA-1 plus ".lock", so the same
// identity maps to the same file in every process.
std::string RunLock::PathFor(const std::string& identity) {
    return Utf8FromPath(LockDirectory() /
                        ("zeitsync-" + HexUpper(Sha1(identity)).substr(0, 16) + ".lock"));
}

std::optional<RunLock> RunLock::TryAcquire(const std::string& identity) {
    const std::string path = PathFor(identity);
    const int fd = detail::OpenLockFile(path);
    if (fd < 0) {
        // errno is saved at once because building the message may overwrite it.
        const int error = errno;
        throw Exception("Sperrdatei " + path + " lässt sich nicht öffnen: " + std::strerror(error));
    }
    // Taking ownership before the lock attempt means the destructor closes the descriptor when
    // another process holds the lock or TryLockFile throws.
    RunLock lock(fd);
    if (!detail::TryLockFile(fd, path))
        return std::nullopt;
    return lock;
}

RunLock::~RunLock() {
    if (fd_ >= 0)
        detail::CloseLockFile(fd_);
}

RunLock::RunLock(RunLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            detail::CloseLockFile(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

}  // namespace zs
