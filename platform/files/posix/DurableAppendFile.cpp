/*
 * Appends bytes to a file so that they survive a crash: Append opens or makes the file through
 * OpenForAppend, accepts only a regular file of the effective account, writes everything, fsyncs,
 * and closes with the result checked. Only when this call made the file does it also fsync the
 * directory. Descriptor closes the file on every path that throws.
 */
#include "platform/files/DurableAppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/posix/OpenForAppend.h"
#include "platform/run/Errors.h"

namespace zs {
namespace {

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    /// Closes now, so that a failing close is seen; false when it failed.
    bool closeNow() {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

  private:
    int fd_;
};

[[noreturn]] void Fail(const std::string& path, const std::string& what, int error) {
    throw Exception("Die Datei " + path + " " + what + ": " + std::strerror(error));
}

void SyncDirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // The directory part of the path: "log" gives ".", "/log" gives "/", "/var/x/log" gives
    // "/var/x".
    const std::string dir =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const Descriptor fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || fsync(fd.get()) != 0)
        Fail(path, "ist angelegt, ihr Verzeichnis aber nicht auf die Platte geschrieben", errno);
}

}  // namespace

void DurableAppendFile::Append(const std::string& path, std::string_view bytes) {
    bool created = false;
    Descriptor fd(OpenForAppend(path, &created));
    if (fd.get() < 0)
        Fail(path, "lässt sich nicht zum Anhängen öffnen", errno);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0)
        Fail(path, "lässt sich nicht prüfen", errno);
    // Another account's file or a non-regular one is refused before any byte is written.
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid())
        throw Exception("Die Datei " + path +
                        " ist keine gewöhnliche Datei dieses Benutzers; nichts angehängt");
    while (!bytes.empty()) {
        const ssize_t n = write(fd.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A zero return is reported as EIO, so the loop cannot spin without progress.
        if (n <= 0)
            Fail(path, "lässt sich nicht schreiben", n < 0 ? errno : EIO);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (fsync(fd.get()) != 0)
        Fail(path, "lässt sich nicht auf die Platte schreiben", errno);
    if (!fd.closeNow())
        Fail(path, "lässt sich nicht schließen", errno);
    // A new file's name is on the disk only once its directory is synced.
    if (created)
        SyncDirectoryOf(path);
}

}  // namespace zs
