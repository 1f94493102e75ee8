#include "platform/files/AtomicFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

#include "platform/files/FileSystem.h"
#include "platform/files/RegularFile.h"
#include "platform/run/Errors.h"

namespace zs {
namespace {

// A temporary file is named after its target: "<target>.tmp-" and eight hexadecimal digits.
constexpr std::string_view kInfix = ".tmp-";
constexpr std::size_t kDigits = 8;

bool IsTemporaryName(std::string_view name, std::string_view target) {
    if (name.size() != target.size() + kInfix.size() + kDigits || !name.starts_with(target) ||
        name.substr(target.size(), kInfix.size()) != kInfix)
        return false;
    return std::all_of(name.end() - kDigits, name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Opened without following a link, and closed again before the caller removes it.
bool IsOwnRegularFile(const std::string& path) {
    try {
        const RegularFile file = RegularFile::OpenExistingToRead(path, "Die Datei");
        return file.valid() && file.ownedByAccount();
    } catch (const Exception&) {
        return false;
    }
}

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
            path_ = target + std::string(kInfix) + suffix;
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
    void write(std::string_view content, bool readableByAll) {
        std::string why = readableByAll ? file_.shareForReading() : std::string();
        if (why.empty())
            why = file_.writeAll(content);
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

void ReplaceFileAtomically(const std::string& path, std::string_view content, bool readableByAll) {
    TemporaryFile temporary(path);
    temporary.write(content, readableByAll);
    temporary.renameTo(path);
}

void RemoveInterruptedReplacements(const std::string& path) {
    const std::filesystem::path target = PathFromUtf8(path);
    const std::string name = Utf8FromPath(target.filename());
    const std::filesystem::path parent = target.parent_path();
    try {
        std::error_code ec;
        for (const auto& entry :
             std::filesystem::directory_iterator(parent.empty() ? "." : parent, ec)) {
            const std::string leftover = Utf8FromPath(entry.path());
            if (IsTemporaryName(Utf8FromPath(entry.path().filename()), name) &&
                IsOwnRegularFile(leftover))
                RegularFile::Remove(leftover);
        }
    } catch (const std::exception&) {
        // The directory changed or vanished while being read: the rest waits for a later run.
    }
}

}  // namespace zs
