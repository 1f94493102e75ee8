/*
 * Checks and makes directories other accounts must not change. RequireSafeDirectory lstats the
 * directory itself, after UnfollowedSpelling has stripped trailing "/" and "/.". It throws, naming
 * the directory and its source, on a link, a non-directory, an owner the rule does not allow, or
 * mode bits the rule closes. MakePrivateDirectory makes one under a fresh name.
 */
#include "platform/files/PrivateDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/run/Errors.h"
#include "platform/run/posix/AccountName.h"
#include "platform/run/posix/ServiceAccount.h"

namespace zs {
namespace {

std::string ModeText(mode_t mode) {
    char text[8];
    // Permission bits as four octal digits: st_mode 040755 gives "0755".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The same directory spelled so that lstat looks at its last level instead of through it:
// "/x/link/" and "/x/link/." name what the link points to, "/x/link" the link itself.
std::string UnfollowedSpelling(std::string dir) {
    // Repeats until nothing changes: "/x/link/./" becomes "/x/link/." and then "/x/link"; "/" and
    // "/." end as "/".
    for (;;) {
        if (dir.size() > 1 && dir.back() == '/') {
            dir.pop_back();
        } else if (dir == "/.") {
            dir = "/";
        } else if (dir.size() > 2 && dir.ends_with("/.")) {
            dir.resize(dir.size() - 2);
        } else {
            return dir;
        }
    }
}

// Root's or the service account's.
bool ServiceOwned(const struct stat& st) {
    if (st.st_uid == 0)
        return true;
    // The service account is looked up only when the owner is not root.
    const auto service = ServiceAccount::Find();
    return service && service->uid == st.st_uid;
}

}  // namespace

void RequireSafeDirectory(const std::string& dir, const DirectoryRule& rule) {
    const std::string named = rule.what + " " + dir + " (" + rule.source + ")";
    struct stat st {};
    if (lstat(UnfollowedSpelling(dir).c_str(), &st) != 0) {
        const int error = errno;
        throw Exception(named + " lässt sich nicht prüfen: " + std::strerror(error));
    }
    if (S_ISLNK(st.st_mode))
        throw Exception(named + " ist ein symbolischer Verweis; ihm wird nicht gefolgt");
    if (!S_ISDIR(st.st_mode))
        throw Exception(named + " ist kein Verzeichnis");
    // anyOwner skips the owner test; sharedWithService also accepts root or the service account.
    if (!rule.anyOwner && st.st_uid != geteuid() && !(rule.sharedWithService && ServiceOwned(st)))
        throw Exception(named + " gehört dem Konto " + AccountName(st.st_uid) + ", nicht diesem (" +
                        AccountName(geteuid()) + ")" +
                        (rule.remedy.empty() ? std::string() : "; " + rule.remedy));
    // With closed 022 a mode of 0775 fails (0775 & 022 is 020) and the message expects 0755.
    if ((st.st_mode & rule.closed) != 0)
        throw Exception(named + " ist mit Modus " + ModeText(st.st_mode) +
                        " anderen Konten offen; erwartet " + ModeText(0777 & ~rule.closed));
}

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
    // lstat makes a link fail; the mode is not checked.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace zs
