#include "platform/files/LockDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/run/Environment.h"
#include "platform/run/Errors.h"
#include "platform/run/Settings.h"
#include "platform/run/posix/AccountName.h"

namespace zs {
namespace {

std::optional<std::string> Set(const char* name) {
    auto value = GetEnv(name);
    if (value && value->empty())
        return std::nullopt;
    return value;
}

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// A directory the locks may live in: a directory itself (not a link to one), of this account,
// and closed to other accounts as far as `closed` asks (022: none may write, 077: none may
// enter). Another account that could write there could hold or replace the lock files.
void RequirePrivate(const std::string& dir, const std::string& source, mode_t closed) {
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) {
        const int error = errno;
        throw Exception("Das Sperrverzeichnis " + dir + " (" + source +
                        ") lässt sich nicht prüfen: " + std::strerror(error));
    }
    if (S_ISLNK(st.st_mode))
        throw Exception("Das Sperrverzeichnis " + dir + " (" + source +
                        ") ist ein symbolischer Verweis; ihm wird nicht gefolgt");
    if (!S_ISDIR(st.st_mode))
        throw Exception("Das Sperrverzeichnis " + dir + " (" + source + ") ist kein Verzeichnis");
    if (st.st_uid != geteuid())
        throw Exception("Das Sperrverzeichnis " + dir + " (" + source + ") gehört dem Konto " +
                        AccountName(st.st_uid) + ", nicht diesem (" + AccountName(geteuid()) +
                        "); entfernen oder ZEITSYNC_LOCK_DIR setzen");
    if ((st.st_mode & closed) != 0)
        throw Exception("Das Sperrverzeichnis " + dir + " (" + source + ") ist mit Modus " +
                        ModeText(st.st_mode) + " anderen Konten offen; erwartet " +
                        ModeText(0777 & ~closed));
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
    if (const auto dir = Settings::Text(Setting::LockDir)) {
        // The administrator's choice, possibly shared by the accounts of one group: it must
        // exist (a mistyped name must not make runs lock somewhere else).
        struct stat st {};
        if (stat(dir->c_str(), &st) != 0) {
            const int error = errno;
            throw Exception("ZEITSYNC_LOCK_DIR " + *dir +
                            " ist kein Verzeichnis: " + std::strerror(error));
        }
        if (!S_ISDIR(st.st_mode))
            throw Exception("ZEITSYNC_LOCK_DIR " + *dir + " ist kein Verzeichnis");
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

}  // namespace zs
