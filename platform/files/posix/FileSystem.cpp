#include "platform/files/FileSystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace zs {

std::string ExecutablePath() {
    std::error_code ec;
    const auto p = std::filesystem::canonical("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

bool DirectoryExists(const std::string& path) {
    std::string native = path;
    for (char& c : native)
        if (c == '\\')
            c = '/';
    std::error_code ec;
    return !native.empty() && std::filesystem::is_directory(native, ec);
}

bool AccountCanReadAndWrite(const std::string& path) {
    // The effective account decides, as it does for the open itself.
    return faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}

}  // namespace zs
