#include "platform/files/LockDirectory.h"

#include <filesystem>

#include "platform/files/FileSystem.h"
#include "platform/files/PrivateDirectory.h"
#include "platform/files/win/ProgramDataDirectory.h"
#include "platform/run/Errors.h"
#include "platform/run/Settings.h"

namespace zs {
namespace {

constexpr const char* kMachineSource = "Sperrverzeichnis des Rechners";

struct Choice {
    std::string dir;
    std::string source;
};

// One place for every account's runs, the task's and an administrator's alike (each account's
// temporary directory would let them overlap): %ProgramData%\zeitsync, made when missing as
// the state directory is made; ZEITSYNC_LOCK_DIR names another.
Choice Choose() {
    if (const auto dir = Settings::Text(Setting::LockDir)) {
        std::error_code ec;
        if (!std::filesystem::is_directory(PathFromUtf8(*dir), ec))
            throw Exception("ZEITSYNC_LOCK_DIR " + *dir + " ist kein Verzeichnis");
        return {*dir, "ZEITSYNC_LOCK_DIR"};
    }
    const std::string dir = ProgramDataDirectory::Path();
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(PathFromUtf8(dir), ec)))
        ProgramDataDirectory::Create(dir, "Das Sperrverzeichnis");
    RequireSafeDirectory(dir, {.what = "Das Sperrverzeichnis", .source = kMachineSource});
    return {dir, kMachineSource};
}

}  // namespace

std::string RunLockDirectory() {
    return Choose().dir;
}

std::string RunLockDirectorySource() {
    return Settings::IsSet(Setting::LockDir) ? "ZEITSYNC_LOCK_DIR" : kMachineSource;
}

bool SharesMachinePlaces() {
    return true;
}

}  // namespace zs
