#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/RegularFile.h"

namespace zs {

/// A text file that lines are appended to, such as the run's log: a RegularFile (no link
/// followed, a regular file only, a new one made exclusively with the one mode rule). Each
/// `write` appends at the file's current end in one call, so that lines of two runs sharing
/// the file do not mix.
class AppendFile {
  public:
    /// The line end of the platform's text files.
    static const std::string_view kLineEnd;

    /// Raises Exception "Protokolldatei <path> lässt sich nicht öffnen: <reason>".
    explicit AppendFile(const std::string& path);

    /// The file's size in bytes now.
    std::uint64_t size() const;
    /// The file this object writes to (to tell whether the name still leads to it).
    FileIdentity identity() const { return file_.identity(); }
    /// Waits for the file's own lock (RegularFile::lock); the error text, empty on success.
    std::string lock() noexcept { return file_.lock(); }
    /// Appends the bytes; failures (a full disk) are ignored: a log never fails a run.
    void write(std::string_view bytes) noexcept;

    /// Renames `from` to `to`, replacing a file `to`; raises Exception naming both.
    static void Replace(const std::string& from, const std::string& to);

  private:
    RegularFile file_;
};

}  // namespace zs
