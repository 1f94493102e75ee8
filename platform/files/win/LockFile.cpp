#include "platform/files/LockFile.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "platform/files/RegularFile.h"
#include "platform/run/Errors.h"
#include "platform/text/win/WideText.h"

namespace zs::detail {

// The CRT descriptor of the file RegularFile opens (no reparse point followed, a regular file
// only); the descriptor then owns the handle.
int OpenLockFile(const std::string& path) {
    RegularFile file = RegularFile::Open(path, RegularFile::Access::Lock, "Sperrdatei");
    const int fd = _open_osfhandle(file.handle(), _O_RDONLY | _O_BINARY);
    if (fd < 0)
        throw Exception("Sperrdatei " + path + " lässt sich nicht öffnen: " + std::strerror(errno));
    file.release();
    return fd;
}

// A lock on the first byte of the file; Windows releases it when the process ends in any way.
bool TryLockFile(int fd, const std::string& path) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    OVERLAPPED whole{};
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole))
        return true;
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
        return false;
    throw Exception("Sperrdatei " + path + " lässt sich nicht sperren: " + win::ErrorText(error));
}

// Windows names no holder of a byte-range lock; the line of exit code 4 says "another run".
std::string ForeignLockHolder(int) {
    return {};
}

void CloseLockFile(int fd) noexcept {
    _close(fd);
}

}  // namespace zs::detail
