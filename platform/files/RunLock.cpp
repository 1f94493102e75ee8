/*
 * Maps a database identity to a lock file in RunLockDirectory and keeps an exclusive lock through
 * the descriptor `fd_`. A moved-from RunLock holds -1, which the destructor and move assignment
 * skip, so only one object ever closes a descriptor.
 */
#include "platform/files/RunLock.h"

#include <utility>

#include "platform/files/FileSystem.h"
#include "platform/files/LockDirectory.h"
#include "platform/files/LockFile.h"
#include "platform/run/Errors.h"
#include "platform/text/Sha1.h"

namespace zs {

std::string RunLock::PathFor(const std::string& identity) {
    // The name takes the first 16 characters of HexUpper(Sha1(identity)), so every identity gives
    // a name of the same length.
    return Utf8FromPath(PathFromUtf8(RunLockDirectory()) /
                        ("zeitsync-" + HexUpper(Sha1(identity)).substr(0, 16) + ".lock"));
}

std::optional<RunLock> RunLock::TryAcquire(const std::string& identity) {
    const std::string path = PathFor(identity);
    // The descriptor is wrapped before the lock attempt, so it is closed when the lock is refused
    // or TryLockFile throws.
    RunLock lock(detail::OpenLockFile(path));
    if (!detail::TryLockFile(lock.fd_, path))
        return std::nullopt;
    return lock;
}

std::string RunLock::ForeignHolder(const std::string& identity) {
    // Any Exception from the directory or the file gives an empty answer.
    try {
        const RunLock lock(detail::OpenLockFile(PathFor(identity)));
        return detail::ForeignLockHolder(lock.fd_);
    } catch (const Exception&) {
        return {};
    }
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
