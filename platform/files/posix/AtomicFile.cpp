#include "platform/files/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/run/Errors.h"

namespace zs {
namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

// A directory with a default ACL says who may read new files in it; the mode asked for at
// creation then only limits that ACL, so asking for all lets the ACL decide.
mode_t NewFileMode(const std::string& dir) {
    if (getxattr(dir.c_str(), "system.posix_acl_default", nullptr, 0) > 0)
        return 0666;
    return 0600;
}

class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string& target) {
        const std::filesystem::path path(target);
        std::string dir = path.parent_path().string();
        if (dir.empty())
            dir = ".";
        const mode_t mode = NewFileMode(dir);
        std::random_device random;
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
            path_ = target + ".tmp-" + suffix;
            // O_EXCL with O_CREAT never follows a link, not even a dangling one.
            fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd_ < 0 && errno != EEXIST)
                throw Exception("im Verzeichnis " + dir +
                                " lässt sich keine Datei anlegen: " + Reason(errno));
        }
        if (fd_ < 0)
            throw Exception("keine freie temporäre Datei neben " + target);
    }
    ~TemporaryFile() {
        if (fd_ >= 0)
            close(fd_);
        if (!renamed_)
            unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void write(std::string_view content) {
        while (!content.empty()) {
            const ssize_t n = ::write(fd_, content.data(), content.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw Exception("Schreiben fehlgeschlagen: " + Reason(errno));
            content.remove_prefix(static_cast<std::size_t>(n));
        }
        // On the disk before the rename, so that a crash leaves the old file or the new one.
        if (fsync(fd_) != 0)
            throw Exception("Schreiben fehlgeschlagen: " + Reason(errno));
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0)
            throw Exception("Schreiben fehlgeschlagen: " + Reason(errno));
    }

    void renameTo(const std::string& target) {
        if (rename(path_.c_str(), target.c_str()) != 0)
            throw Exception("die neue Datei lässt sich nicht an ihren Platz bringen: " +
                            Reason(errno));
        renamed_ = true;
    }

  private:
    int fd_ = -1;
    std::string path_;
    bool renamed_ = false;
};

}  // namespace

void ReplaceFileAtomically(const std::string& path, std::string_view content) {
    TemporaryFile temporary(path);
    temporary.write(content);
    temporary.renameTo(path);
}

}  // namespace zs
