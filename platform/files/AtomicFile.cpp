#include "platform/files/AtomicFile.h"

#include <cstdio>
#include <filesystem>
#include <random>

#include "platform/files/FileSystem.h"
#include "platform/files/RegularFile.h"
#include "platform/run/Errors.h"

namespace zs {
namespace {

[[noreturn]] void CannotCreate(const std::string& dir, const std::string& error) {
    throw Exception("im Verzeichnis " + dir + " lässt sich keine Datei anlegen: " + error);
}

// A file made exclusively under a fresh name beside the target, removed unless it took the
// target's place.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string& target) {
        const std::filesystem::path parent = PathFromUtf8(target).parent_path();
        const std::string dir = parent.empty() ? std::string(".") : Utf8FromPath(parent);
        std::random_device random;
        for (int attempt = 0; attempt < 100 && !file_.valid(); ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
            path_ = target + ".tmp-" + suffix;
            std::string error;
            file_ = RegularFile::Create(path_, error);
            if (!error.empty())
                CannotCreate(dir, error);
        }
        if (!file_.valid())
            throw Exception("keine freie temporäre Datei neben " + target);
    }
    ~TemporaryFile() {
        (void)file_.close();
        if (!renamed_)
            RegularFile::Remove(path_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // On the disk before the rename, so that a crash leaves the old file or the new one.
    void write(std::string_view content) {
        std::string why = file_.writeAll(content);
        if (why.empty())
            why = file_.sync();
        if (why.empty())
            why = file_.close();
        if (!why.empty())
            throw Exception("Schreiben fehlgeschlagen: " + why);
    }

    void renameTo(const std::string& target) {
        if (const std::string why = RegularFile::Rename(path_, target); !why.empty())
            throw Exception("die neue Datei lässt sich nicht an ihren Platz bringen: " + why);
        renamed_ = true;
    }

  private:
    RegularFile file_;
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
