#include "platform/files/LockFile.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/run/Errors.h"
#include "platform/text/win/WideText.h"

namespace zs::detail {

int OpenLockFile(const std::string& path) {
    int fd = -1;
    if (const errno_t error =
            _wsopen_s(&fd, win::Widen(path).c_str(), _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                      _SH_DENYNO, _S_IREAD | _S_IWRITE);
        error != 0)
        throw Exception("Sperrdatei " + path + " lässt sich nicht öffnen: " + std::strerror(error));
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

// The lock directory is the account's own temporary directory: no other account holds a lock
// there.
std::string ForeignLockHolder(int) {
    return {};
}

void CloseLockFile(int fd) noexcept {
    _close(fd);
}

}  // namespace zs::detail
