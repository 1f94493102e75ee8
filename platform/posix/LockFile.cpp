#include "platform/LockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Errors.h"

namespace zs::detail {

// An existing file is opened without O_CREAT: in a sticky directory such as /tmp the kernel
// refuses O_CREAT on another user's file (protected_regular) even when it exists. A new one is
// made readable and writable for every user, so a run started by hand and a scheduled run under
// another account share it.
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

bool TryLockFile(int fd, const std::string& path) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    const int error = errno;
    if (error == EWOULDBLOCK)
        return false;
    throw Exception("Sperrdatei " + path + " lässt sich nicht sperren: " + std::strerror(error));
}

void CloseLockFile(int fd) noexcept {
    close(fd);
}

}  // namespace zs::detail
