#include "platform/LockFile.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/locking.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/Errors.h"
#include "platform/win/WideText.h"

namespace zs::detail {

int OpenLockFile(const std::string& path) {
    int fd = -1;
    if (_wsopen_s(&fd, win::Widen(path).c_str(), _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                  _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0)
        return -1;
    return fd;
}

// A byte-range lock on the first byte; Windows releases it when the process ends in any way.
bool TryLockFile(int fd, const std::string& path) {
    if (_locking(fd, _LK_NBLCK, 1) == 0)
        return true;
    const int error = errno;
    if (error == EACCES || error == EDEADLOCK)
        return false;
    throw Exception("Sperrdatei " + path + " lässt sich nicht sperren: " + std::strerror(error));
}

void CloseLockFile(int fd) noexcept {
    _close(fd);
}

}  // namespace zs::detail
