#include "sync/dryrun/ScratchDatabase.h"

#include <chrono>
#include <system_error>

#include "platform/files/FileSystem.h"
#include "platform/files/LockFile.h"
#include "platform/files/PrivateDirectory.h"
#include "platform/run/Errors.h"

namespace zs {
namespace {

constexpr const char* kPrefix = "zeitsync-probelauf-";
constexpr const char* kLockName = "lauf.lock";

std::filesystem::path TemporaryDirectory() {
    std::error_code ec;
    auto temp = std::filesystem::temp_directory_path(ec);
    if (ec)
        throw Exception("Kein temporäres Verzeichnis für den Probelauf: " + ec.message());
    return temp;
}

// Whether the run that made `dir` is gone: nobody holds its lock. A directory without a lock
// file is a copy from before the lock existed, or one whose run is just starting; only an old
// one counts as abandoned.
bool Abandoned(const std::filesystem::path& dir) {
    std::error_code ec;
    const auto lockPath = dir / kLockName;
    if (!std::filesystem::exists(std::filesystem::symlink_status(lockPath, ec))) {
        const auto changed = std::filesystem::last_write_time(dir, ec);
        return !ec &&
               std::filesystem::file_time_type::clock::now() - changed > std::chrono::minutes(1);
    }
    const int fd = detail::OpenLockFile(Utf8FromPath(lockPath));
    const bool free = detail::TryLockFile(fd, Utf8FromPath(lockPath));
    detail::CloseLockFile(fd);
    return free;
}

}  // namespace

ScratchDatabase::ScratchDatabase(const std::string& original)
    : dir_(MakePrivateDirectory(TemporaryDirectory(), kPrefix)) {
    std::error_code ec;
    try {
        const std::string lockPath = Utf8FromPath(dir_ / kLockName);
        lock_ = detail::OpenLockFile(lockPath);
        detail::TryLockFile(lock_, lockPath);
    } catch (...) {
        std::filesystem::remove_all(dir_, ec);
        throw;
    }
    const std::filesystem::path from = PathFromUtf8(original);
    const std::filesystem::path to = dir_ / from.filename();
    std::filesystem::copy_file(from, to, ec);
    if (!ec)
        std::filesystem::permissions(
            to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    if (ec) {
        const std::string reason = ec.message();
        detail::CloseLockFile(lock_);
        std::filesystem::remove_all(dir_, ec);
        throw Exception("Die Datenbank " + original +
                        " ließ sich für den Probelauf nicht kopieren: " + reason);
    }
    path_ = Utf8FromPath(to);
}

ScratchDatabase::~ScratchDatabase() {
    detail::CloseLockFile(lock_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void ScratchDatabase::RemoveAbandoned() {
    try {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(TemporaryDirectory(), ec)) {
            if (Utf8FromPath(entry.path().filename()).rfind(kPrefix, 0) != 0 ||
                !IsOwnDirectory(entry.path()))
                continue;
            try {
                if (Abandoned(entry.path()))
                    std::filesystem::remove_all(entry.path(), ec);
            } catch (const Exception&) {
                // Not this account's to judge (a lock file it cannot open): left alone.
            }
        }
    } catch (const std::exception&) {
        // No temporary directory, or it changed while being read: nothing to clear now.
    }
}

}  // namespace zs
