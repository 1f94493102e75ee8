#include "platform/files/LockFile.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/files/RegularFile.h"
#include "platform/run/Errors.h"
#include "platform/run/posix/AccountName.h"

namespace zs::detail {
// Read-only is enough for flock and lets a group member open a file made under another
// umask (RegularFile::Access::Lock).
int OpenLockFile(const std::string& path) {
    return static_cast<int>(
        RegularFile::Open(path, RegularFile::Access::Lock, "Sperrdatei").release());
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
