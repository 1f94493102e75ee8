#include "platform/files/RegularFile.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/run/Errors.h"
#include "platform/run/posix/AccountName.h"
#include "platform/run/posix/ServiceAccount.h"

namespace zs {
namespace {

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A default ACL of the directory says who may read new files in it; the mode asked for at
// creation only limits that ACL, so asking for all lets the ACL decide. A directory that its
// group may write to (and others not) is shared by that group's accounts on purpose: they
// must be able to open each other's files there (the run locks).
mode_t NewFileMode(const std::string& path) {
    const std::string dir = DirectoryOf(path);
    if (getxattr(dir.c_str(), "system.posix_acl_default", nullptr, 0) > 0)
        return 0666;
    struct stat st {};
    if (stat(dir.c_str(), &st) == 0 && (st.st_mode & S_IWGRP) != 0 && (st.st_mode & S_IWOTH) == 0)
        return 0660;
    return 0600;
}

// Where the directory is shared with other accounts, a file must stay open to them whoever
// made it and under whatever umask and primary group: in a directory its group may write (and
// others not) the file is that group's, which the group may read (enough to take a lock), as a
// setgid directory would make it; a file root makes in the service account's directory (its state
// directory, the machine's lock directory) is the service account's, so that the service can
// read and replace what root's runs left there. A default ACL of the directory rules instead.
// A change the account may not make is left out: the other account's run then names the file.
void ShareAsTheDirectory(int fd, const std::string& path) {
    const std::string dir = DirectoryOf(path);
    struct stat folder {};
    struct stat file {};
    if (getxattr(dir.c_str(), "system.posix_acl_default", nullptr, 0) > 0 ||
        stat(dir.c_str(), &folder) != 0 || fstat(fd, &file) != 0 ||
        (file.st_uid != geteuid() && geteuid() != 0))
        return;
    if (geteuid() == 0 && file.st_uid == 0 && folder.st_uid != 0) {
        const auto service = ServiceAccount::Find();
        if (service && service->uid == folder.st_uid &&
            fchown(fd, folder.st_uid, folder.st_gid) != 0)
            return;
    }
    if ((folder.st_mode & S_IWGRP) == 0 || (folder.st_mode & S_IWOTH) != 0)
        return;
    if (file.st_gid != folder.st_gid && fchown(fd, static_cast<uid_t>(-1), folder.st_gid) != 0)
        return;
    if ((file.st_mode & S_IRGRP) == 0 && fchmod(fd, (file.st_mode & 0777) | S_IRGRP) != 0)
        return;
}

std::string Reason(const std::string& path, int error) {
    if (error == ELOOP)
        return "ist ein symbolischer Verweis, dem nicht gefolgt wird";
    std::string why = std::strerror(error);
    if (struct stat st{};
        error == EACCES && lstat(path.c_str(), &st) == 0 && st.st_uid != geteuid())
        why += "; sie gehört dem Konto " + AccountName(st.st_uid);
    return why;
}

[[noreturn]] void CannotOpen(const std::string& what, const std::string& path,
                             const std::string& reason) {
    throw Exception(what + " " + path + " lässt sich nicht öffnen: " + reason);
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

// A descriptor of a regular file opened to read, or -1 for a missing one when `missingIsNone`.
// It never blocks: a FIFO in the file's place would hang a run, and is refused like anything
// else that is not a regular file. `flags` adds to the open flags.
int OpenRegularToRead(const std::string& path, const std::string& what, int flags,
                      bool missingIsNone) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags);
    if (fd < 0 && missingIsNone && errno == ENOENT)
        return -1;
    if (fd < 0)
        throw Exception(what + " " + path + " lässt sich nicht lesen: " + Reason(path, errno));
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        throw Exception(what + " " + path + " lässt sich nicht lesen: ist keine gewöhnliche Datei");
    }
    return fd;
}

}  // namespace

// An existing file is opened without O_CREAT: in a sticky directory such as /tmp the kernel
// refuses O_CREAT on another account's file even when it exists (protected_regular).
// O_NONBLOCK keeps a FIFO placed at the name from blocking; the type is checked on the opened
// file, so nothing can be swapped in between.
RegularFile RegularFile::Open(const std::string& path, Access access, const std::string& what) {
    const int mode = access == Access::Append       ? O_WRONLY | O_APPEND
                     : access == Access::ReadAppend ? O_RDWR | O_APPEND
                                                    : O_RDONLY;
    const int flags = mode | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Another process may make or remove the file between the two opens; try again then.
    for (int attempt = 0; attempt < 10; ++attempt) {
        bool created = false;
        int fd = open(path.c_str(), flags);
        if (fd < 0 && errno == ENOENT) {
            fd = open(path.c_str(), flags | O_CREAT | O_EXCL, NewFileMode(path));
            if (fd < 0 && errno == EEXIST)
                continue;
            created = fd >= 0;
        }
        if (fd < 0)
            CannotOpen(what, path, Reason(path, errno));
        RegularFile file(fd, created);
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            CannotOpen(what, path, "ist keine gewöhnliche Datei");
        // A lock file that an earlier version made private to root is opened up again.
        if (created || access == Access::Lock)
            ShareAsTheDirectory(fd, path);
        return file;
    }
    CannotOpen(what, path, ErrorText(EEXIST));
}

// O_EXCL with O_CREAT never follows a link, not even a dangling one.
RegularFile RegularFile::Create(const std::string& path, std::string& error) {
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NewFileMode(path));
    error = fd < 0 && errno != EEXIST ? ErrorText(errno) : std::string();
    if (fd < 0)
        return {};
    ShareAsTheDirectory(fd, path);
    return RegularFile(fd, true);
}

RegularFile RegularFile::OpenToRead(const std::string& path, const std::string& what) {
    return RegularFile(OpenRegularToRead(path, what, 0, false), false);
}

RegularFile RegularFile::OpenExistingToRead(const std::string& path, const std::string& what) {
    const int fd = OpenRegularToRead(path, what, O_NOFOLLOW, true);
    if (fd < 0)
        return {};
    return RegularFile(fd, false);
}

std::FILE* RegularFile::releaseToStream() {
    std::FILE* stream = fdopen(static_cast<int>(handle_), "ab");
    if (stream != nullptr)
        release();
    else
        close();
    return stream;
}

std::uint64_t RegularFile::size() const {
    struct stat st {};
    if (fstat(static_cast<int>(handle_), &st) != 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

FileIdentity RegularFile::identity() const {
    struct stat st {};
    if (fstat(static_cast<int>(handle_), &st) != 0)
        return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Root hands what it makes in the service's places to the service account (above).
bool RegularFile::ownedByAccount() const {
    struct stat st {};
    if (fstat(static_cast<int>(handle_), &st) != 0)
        return false;
    if (st.st_uid == geteuid())
        return true;
    const auto service = ServiceAccount::Find();
    return geteuid() == 0 && service && service->uid == st.st_uid;
}

FileIdentity RegularFile::IdentityAt(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string RegularFile::readAt(std::uint64_t offset, std::size_t length,
                                std::string& error) const {
    std::string bytes(length, '\0');
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = pread(static_cast<int>(handle_), bytes.data() + got, length - got,
                                static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = ErrorText(errno);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

bool RegularFile::readableByOthers() const {
    struct stat st {};
    if (fstat(static_cast<int>(handle_), &st) != 0)
        return false;
    if ((st.st_mode & S_IROTH) != 0)
        return true;
    if ((st.st_mode & S_IRGRP) == 0 || st.st_gid == getegid())
        return false;
    // The service reads root:zeitsync 0640 through its group: no other account, also for root
    // in a shell, who would otherwise be told to take the service's right away.
    const group* service = getgrnam("zeitsync");
    return service == nullptr || service->gr_gid != st.st_gid;
}

std::string RegularFile::writeAll(std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return ErrorText(n < 0 ? errno : EIO);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::string RegularFile::sync() noexcept {
    return fsync(static_cast<int>(handle_)) == 0 ? std::string() : ErrorText(errno);
}

std::string RegularFile::shareForReading() noexcept {
    return fchmod(static_cast<int>(handle_), 0644) == 0 ? std::string() : ErrorText(errno);
}

std::string RegularFile::truncate(std::uint64_t size) noexcept {
    return ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) == 0 ? std::string()
                                                                               : ErrorText(errno);
}

std::string RegularFile::lock() noexcept {
    while (flock(static_cast<int>(handle_), LOCK_EX) != 0)
        if (errno != EINTR)
            return ErrorText(errno);
    return {};
}

std::string RegularFile::close() noexcept {
    if (handle_ == kNone)
        return {};
    const int fd = static_cast<int>(std::exchange(handle_, kNone));
    return ::close(fd) == 0 ? std::string() : ErrorText(errno);
}

std::string RegularFile::SyncDirectoryOf(const std::string& path) {
    const int fd = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return ErrorText(errno);
    const bool synced = fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    return synced ? std::string() : ErrorText(error);
}

std::string RegularFile::Rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? std::string() : ErrorText(errno);
}

bool RegularFile::Remove(const std::string& path) noexcept {
    return unlink(path.c_str()) == 0;
}

}  // namespace zs
