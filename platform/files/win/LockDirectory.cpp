#include "platform/files/LockDirectory.h"

#include <filesystem>

#include "platform/files/FileSystem.h"
#include "platform/run/Errors.h"
#include "platform/run/Settings.h"

namespace zs {

// The temporary directory of a Windows account lies in its own profile, closed to others.
std::string RunLockDirectory() {
    if (const auto dir = Settings::Text(Setting::LockDir)) {
        std::error_code ec;
        if (!std::filesystem::is_directory(PathFromUtf8(*dir), ec))
            throw Exception("ZEITSYNC_LOCK_DIR " + *dir + " ist kein Verzeichnis");
        return *dir;
    }
    std::error_code ec;
    const auto temp = std::filesystem::temp_directory_path(ec);
    if (ec)
        throw Exception("Kein temporäres Verzeichnis für die Laufsperre: " + ec.message());
    return Utf8FromPath(temp);
}

std::string RunLockDirectorySource() {
    return Settings::IsSet(Setting::LockDir) ? "ZEITSYNC_LOCK_DIR" : "temporäres Verzeichnis";
}

}  // namespace zs
