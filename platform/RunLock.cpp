#include "platform/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/Environment.h"
#include "platform/Errors.h"
#include "platform/Sha1.h"

namespace zs {
namespace {

std::string LockDirectory() {
    if (const auto dir = GetEnv("ZEITSYNC_LOCK_DIR"); dir && !dir->empty())
        return *dir;
    std::error_code ec;
    const auto temp = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : temp.string();
}

// Opens the lock file, creating it readable and writable for every user when it is missing.
// An existing file is opened without O_CREAT: in a sticky directory such as /tmp the kernel
// refuses O_CREAT on another user's file (protected_regular) even when it exists.
int OpenLockFile(const std::string& path) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fchmod(fd, 0666);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

}  // namespace

std::string RunLock::PathFor(const std::string& identity) {
    return (std::filesystem::path(LockDirectory()) /
            ("zeitsync-" + HexUpper(Sha1(identity)).substr(0, 16) + ".lock"))
        .string();
}

std::optional<RunLock> RunLock::TryAcquire(const std::string& identity) {
    const std::string path = PathFor(identity);
    const int fd = OpenLockFile(path);
    if (fd < 0) {
        const int error = errno;
        throw Exception("Sperrdatei " + path + " lässt sich nicht öffnen: " + std::strerror(error));
    }
    RunLock lock(fd);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            return std::nullopt;
        throw Exception("Sperrdatei " + path +
                        " lässt sich nicht sperren: " + std::strerror(error));
    }
    // For whoever looks at the file: which run holds it, on which database. Only a courtesy.
    const std::string owner = std::to_string(getpid()) + " " + identity + "\n";
    if (ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = write(fd, owner.data(), owner.size());
    }
    return lock;
}

RunLock::~RunLock() {
    if (fd_ >= 0)
        close(fd_);
}

RunLock::RunLock(RunLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

}  // namespace zs
