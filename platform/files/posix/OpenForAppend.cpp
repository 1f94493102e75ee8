#include "platform/files/posix/OpenForAppend.h"

#include <fcntl.h>

#include <cerrno>

namespace zs {

int OpenForAppend(const std::string& path, bool* created) {
    constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Another process may create or remove the file between the two opens; try again then.
    for (int attempt = 0; attempt < 10; ++attempt) {
        int fd = open(path.c_str(), kFlags);
        if (fd >= 0 || errno != ENOENT) {
            if (created != nullptr)
                *created = false;
            return fd;
        }
        fd = open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
        if (fd >= 0 || errno != EEXIST) {
            if (created != nullptr)
                *created = fd >= 0;
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace zs
