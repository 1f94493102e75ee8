#include "platform/files/LockDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/files/PrivateDirectory.h"
#include "platform/run/Environment.h"
#include "platform/run/Errors.h"
#include "platform/run/Settings.h"
#include "platform/run/posix/AccountName.h"
#include "platform/run/posix/ServiceAccount.h"

namespace zs {
namespace {

std::optional<std::string> Set(const char* name) {
    auto value = GetEnv(name);
    if (value && value->empty())
        return std::nullopt;
    return value;
}

// A directory the locks may live in: a directory itself (not a link to one), of this account,
// and closed to other accounts as far as `closed` asks (022: none may write, 077: none may
// enter). Another account that could write there could hold or replace the lock files.
void RequirePrivate(const std::string& dir, const std::string& source, unsigned closed) {
    RequireSafeDirectory(dir, {.what = "Das Sperrverzeichnis",
                               .source = source,
                               .closed = closed,
                               .remedy = "entfernen oder ZEITSYNC_LOCK_DIR setzen"});
}

// Made by this run when missing; an existing one must pass the same check, whoever made it.
std::string PrivateSubdirectory(const std::string& dir, const std::string& source) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        throw Exception("Das Sperrverzeichnis " + dir + " (" + source +
                        ") lässt sich nicht anlegen: " + std::strerror(error));
    }
    RequirePrivate(dir, source, 077);
    return dir;
}

constexpr const char* kMachineSource = "Sperrverzeichnis des Rechners";

// Made by root when missing, as the package makes it: the service account's and its group's,
// setgid so that what root makes in it is the group's too. Under /run only root may make it,
// so nobody else can have placed it first; another root run that made it meanwhile is no fault.
void MakeMachineDirectory(const std::string& dir) {
    if (mkdir(dir.c_str(), 0700) != 0) {
        const int error = errno;
        if (error == EEXIST)
            return;
        throw Exception("Das Sperrverzeichnis " + dir + " (" + kMachineSource +
                        ") lässt sich nicht anlegen: " + std::strerror(error));
    }
    const auto service = ServiceAccount::Find();
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool given = fd >= 0 && (!service || fchown(fd, service->uid, service->gid) == 0) &&
                       fchmod(fd, 02770) == 0;
    const int error = errno;
    if (fd >= 0)
        close(fd);
    if (!given)
        throw Exception("Das Sperrverzeichnis " + dir + " (" + kMachineSource +
                        ") lässt sich nicht einrichten: " + std::strerror(error));
}

// The one place of the database locks for every run on this machine that may write it (root
// and the service account: the package makes it, and the service's RuntimeDirectory= is the
// same directory), whatever else its environment says: a cron run as root, the service with
// its private /tmp and an admin's shell must exclude each other. It may be the service
// account's; no other account may write it. Accounts that cannot write it lock in places of
// their own.
std::optional<std::string> MachineDirectory() {
    const std::string dir = ZEITSYNC_MACHINE_LOCK_DIR;
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 && errno == ENOENT && geteuid() == 0) {
        MakeMachineDirectory(dir);
    }
    if (lstat(dir.c_str(), &st) != 0 ||
        faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return std::nullopt;
    RequireSafeDirectory(dir, {.what = "Das Sperrverzeichnis",
                               .source = kMachineSource,
                               .closed = 002,
                               .anyOwner = true,
                               .remedy = {}});
    if (st.st_uid != 0 && st.st_uid != geteuid()) {
        const auto service = ServiceAccount::Find();
        if (!service || service->uid != st.st_uid)
            throw Exception("Das Sperrverzeichnis " + dir + " (" + kMachineSource +
                            ") gehört dem Konto " + AccountName(st.st_uid) +
                            ", weder root noch dem Dienstkonto zeitsync");
    }
    return dir;
}

// $XDG_RUNTIME_DIR counts only when it is the account's own: "sudo -E" hands root the
// directory of the user who called it.
bool OwnDirectory(const std::string& dir) {
    struct stat st {};
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 022) == 0;
}

std::string TemporaryDirectory() {
    std::error_code ec;
    const auto temp = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : temp.string();
}

struct Choice {
    std::string dir;
    std::string source;
};

Choice Choose() {
    if (auto dir = MachineDirectory())
        return {*dir, kMachineSource};
    if (const auto dir = Settings::Text(Setting::LockDir)) {
        // The administrator's choice, possibly shared by the accounts of one group: it must
        // exist (a mistyped name must not make runs lock somewhere else), and others than
        // its owner and group may not write it (they could hold or replace the locks).
        struct stat st {};
        if (stat(dir->c_str(), &st) != 0) {
            const int error = errno;
            throw Exception("ZEITSYNC_LOCK_DIR " + *dir +
                            " ist kein Verzeichnis: " + std::strerror(error));
        }
        if (!S_ISDIR(st.st_mode))
            throw Exception("ZEITSYNC_LOCK_DIR " + *dir + " ist kein Verzeichnis");
        RequireSafeDirectory(*dir, {.what = "Das Sperrverzeichnis",
                                    .source = "ZEITSYNC_LOCK_DIR",
                                    .closed = 002,
                                    .anyOwner = true,
                                    .remedy = {}});
        // Its owner may delete what is in it whatever the mode says: an account that is
        // neither root nor this one could remove a held lock, and two runs would overlap.
        if (st.st_uid != 0 && st.st_uid != geteuid())
            throw Exception("Das Sperrverzeichnis " + *dir +
                            " (ZEITSYNC_LOCK_DIR) gehört dem Konto " + AccountName(st.st_uid) +
                            ", weder root noch diesem (" + AccountName(geteuid()) +
                            "), und das könnte die Sperren löschen; es root oder diesem Konto "
                            "übergeben");
        return {*dir, "ZEITSYNC_LOCK_DIR"};
    }
    if (const auto dirs = Set("RUNTIME_DIRECTORY")) {
        // systemd lists several directories separated by ':' when a unit asks for several.
        const std::string dir = dirs->substr(0, dirs->find(':'));
        RequirePrivate(dir, "RUNTIME_DIRECTORY", 022);
        return {dir, "RUNTIME_DIRECTORY"};
    }
    if (const auto runtime = Set("XDG_RUNTIME_DIR"); runtime && OwnDirectory(*runtime))
        return {PrivateSubdirectory(*runtime + "/zeitsync", "XDG_RUNTIME_DIR"), "XDG_RUNTIME_DIR"};
    return {PrivateSubdirectory(TemporaryDirectory() + "/zeitsync-" + std::to_string(geteuid()),
                                "temporäres Verzeichnis"),
            "temporäres Verzeichnis"};
}

}  // namespace

std::string RunLockDirectory() {
    return Choose().dir;
}

std::string RunLockDirectorySource() {
    return Choose().source;
}

bool SharesMachinePlaces() {
    return geteuid() == 0 ||
           faccessat(AT_FDCWD, ZEITSYNC_MACHINE_LOCK_DIR, W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace zs
