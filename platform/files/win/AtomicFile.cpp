/*
 * Replaces a file's whole content so that a reader sees either the old file or the complete new
 * one. A temporary file is made beside the target under a random name, written, flushed and
 * closed, then moved over the target in one rename. If any step throws, the TemporaryFile
 * destructor closes and deletes the leftover.
 */
#include "platform/files/AtomicFile.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "platform/run/Errors.h"
#include "platform/text/win/WideText.h"

namespace zs {
namespace {

class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string& target) {
        std::random_device random;
        // Up to 100 random names are tried, each the target plus ".tmp-" and eight hex digits; a
        // name already taken only leads to the next try.
        for (int attempt = 0; attempt < 100 && handle_ == INVALID_HANDLE_VALUE; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
            path_ = target + ".tmp-" + suffix;
            // CREATE_NEW fails on anything at the name, a link included; the file takes the
            // permissions the directory hands down.
            handle_ = CreateFileW(win::Widen(path_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
            // Read right after CreateFileW, before anything else can overwrite it.
            const DWORD error = GetLastError();
            if (handle_ == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS &&
                error != ERROR_ALREADY_EXISTS)
                throw Exception("neben " + target +
                                " lässt sich keine Datei anlegen: " + win::ErrorText(error));
        }
        if (handle_ == INVALID_HANDLE_VALUE)
            throw Exception("keine freie temporäre Datei neben " + target);
    }
    // Without a successful rename the temporary file is deleted, so a failed replace leaves only
    // the old target.
    ~TemporaryFile() {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        if (!renamed_)
            DeleteFileW(win::Widen(path_).c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void write(std::string_view content) {
        while (!content.empty()) {
            DWORD written = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1 << 20));
            if (!WriteFile(handle_, content.data(), chunk, &written, nullptr))
                throw Exception("Schreiben fehlgeschlagen: " + win::ErrorText(GetLastError()));
            content.remove_prefix(written);
        }
        if (!FlushFileBuffers(handle_))
            throw Exception("Schreiben fehlgeschlagen: " + win::ErrorText(GetLastError()));
        // Closed before the rename: the handle was opened with no sharing, so the move could not
        // open the file while it is held.
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

    void renameTo(const std::string& target) {
        if (!MoveFileExW(win::Widen(path_).c_str(), win::Widen(target).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            throw Exception("die neue Datei lässt sich nicht an ihren Platz bringen: " +
                            win::ErrorText(GetLastError()));
        // Set only after the move succeeds; from then the path names the target and must not be
        // deleted.
        renamed_ = true;
    }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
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
