#include "platform/files/PrivateDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/run/Errors.h"

namespace zs {

std::filesystem::path MakePrivateDirectory(const std::filesystem::path& parent,
                                           const std::string& prefix) {
    std::string path = (parent / (prefix + "XXXXXX")).string();
    // mkdtemp makes it 0700 under a name nobody could have taken before.
    if (mkdtemp(path.data()) == nullptr) {
        const int error = errno;
        throw Exception("Kein Verzeichnis unter " + parent.string() + ": " + std::strerror(error));
    }
    return path;
}

bool IsOwnDirectory(const std::filesystem::path& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace zs
