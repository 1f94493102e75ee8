#include "platform/files/FileSystem.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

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

namespace {

bool AccountMay(const std::string& path, int mode) {
    // The effective account decides, as it does for the open itself.
    return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

std::string GroupOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return {};
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(4096);
    if (getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr)
        return found->gr_name;
    return std::to_string(st.st_gid);
}

}  // namespace

ReadWriteObstacle FindReadWriteObstacle(const std::string& path) {
    using Kind = ReadWriteObstacle::Kind;
    // A directory the account may not enter hides the file: the system then says neither
    // whether the file exists nor what its permissions are.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    std::filesystem::path dir;
    for (const auto& part : ec ? std::filesystem::path() : absolute.parent_path()) {
        dir /= part;
        if (!AccountMay(dir.string(), X_OK) && errno == EACCES)
            return {Kind::DirectoryClosed, dir.string(), GroupOf(dir.string())};
    }
    if (!AccountMay(path, F_OK))
        return {Kind::Missing, path, {}};
    if (AccountMay(path, R_OK | W_OK))
        return {};
    if (errno == EROFS)
        return {Kind::ReadOnlyFileSystem, path, {}};
    return {Kind::FileClosed, path, GroupOf(path)};
}

}  // namespace zs
