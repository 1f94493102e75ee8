/*
 * Windows answers to where the running program lives and whether a path exists and can be read and
 * written by the current account.
 */
#include "platform/files/FileSystem.h"

#include <io.h>

#include <filesystem>

#include "platform/text/win/WideText.h"

namespace zs {

std::string ExecutablePath() {
    // Starts at MAX_PATH; a full buffer means the name was cut, so it is doubled (260, 520, ...)
    // until the name fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            return win::Narrow(path);
        }
        path.resize(path.size() * 2);
    }
}

bool DirectoryExists(const std::string& path) {
    if (path.empty())
        return false;
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::path(win::Widen(path)), ec);
}

bool AccountCanReadAndWrite(const std::string& path) {
    // Mode 06 asks for read and write together.
    return _waccess(win::Widen(path).c_str(), 06) == 0;
}

ReadWriteObstacle FindReadWriteObstacle(const std::string& path) {
    using Kind = ReadWriteObstacle::Kind;
    // Mode 0 only tests existence, so a missing path is told apart from a closed one.
    if (_waccess(win::Widen(path).c_str(), 0) != 0)
        return {Kind::Missing, path, {}};
    if (!AccountCanReadAndWrite(path))
        return {Kind::FileClosed, path, {}};
    return {};
}

}  // namespace zs
