#include "platform/files/LockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/run/Errors.h"
#include "platform/run/posix/AccountName.h"

namespace zs::detail {
namespace {

// A directory that its group may write to is shared by that group's accounts on purpose, so
// they must be able to open each other's lock files; otherwise the file is the account's own.
mode_t NewFileMode(const std::string& path) {
    struct stat dir {};
    const std::string parent = std::filesystem::path(path).parent_path().string();
    if (stat(parent.empty() ? "." : parent.c_str(), &dir) == 0 && (dir.st_mode & S_IWGRP) != 0 &&
        (dir.st_mode & S_IWOTH) == 0)
        return 0660;
    return 0600;
}

[[noreturn]] void CannotOpen(const std::string& path, int error) {
    std::string why = std::strerror(error);
    if (error == ELOOP)
        why = "sie ist ein symbolischer Verweis, dem nicht gefolgt wird";
    else if (struct stat st{}; error == EACCES && lstat(path.c_str(), &st) == 0)
        why += "; sie gehört dem Konto " + AccountName(st.st_uid);
    throw Exception("Sperrdatei " + path + " lässt sich nicht öffnen: " + why);
}

}  // namespace

// Read-only is enough for flock and lets a group member open a file made under another
// umask. An existing file is opened without O_CREAT: in a sticky directory the kernel
// refuses O_CREAT on another user's file (protected_regular) even when it exists. O_NONBLOCK
// keeps a FIFO planted at the name from blocking the open.
int OpenLockFile(const std::string& path) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < 10; ++attempt) {
        int fd = open(path.c_str(), kFlags);
        if (fd < 0 && errno == ENOENT) {
            fd = open(path.c_str(), kFlags | O_CREAT | O_EXCL, NewFileMode(path));
            if (fd < 0 && errno == EEXIST)
                continue;  // another run made it meanwhile
        }
        if (fd < 0)
            CannotOpen(path, errno);
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            throw Exception("Sperrdatei " + path + " ist keine gewöhnliche Datei");
        }
        return fd;
    }
    CannotOpen(path, EEXIST);
}

bool TryLockFile(int fd, const std::string& path) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    const int error = errno;
    if (error == EWOULDBLOCK)
        return false;
    throw Exception("Sperrdatei " + path + " lässt sich nicht sperren: " + std::strerror(error));
}

// /proc/locks names the process that took each lock and the file by device and inode:
// "1: FLOCK  ADVISORY  WRITE 4711 08:01:123456 0 EOF". A process that took the lock may have
// ended and left it to a child that inherited the descriptor; the file's owner then says whose
// it is.
std::string ForeignLockHolder(int fd) {
    struct stat file {};
    if (fstat(fd, &file) != 0)
        return {};
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%lu", major(file.st_dev), minor(file.st_dev),
                  static_cast<unsigned long>(file.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        fields >> number >> kind >> mode >> access >> pid >> where;
        if (kind != "FLOCK" || where != id)
            continue;
        if (struct stat process{}; stat(("/proc/" + pid).c_str(), &process) == 0)
            return process.st_uid == geteuid() ? std::string()
                                               : AccountName(process.st_uid) + ", PID " + pid;
        break;
    }
    if (file.st_uid != geteuid())
        return AccountName(file.st_uid) + ", dem die Sperrdatei gehört";
    return {};
}

void CloseLockFile(int fd) noexcept {
    close(fd);
}

}  // namespace zs::detail
