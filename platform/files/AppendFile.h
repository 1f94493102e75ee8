#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zs {

/// A text file that lines are appended to, such as the run's log. Opened without following a
/// symbolic link (or, on Windows, a reparse point) and only when it is a regular file; a
/// missing file is made new, readable and writable for its owner only (on Windows with the
/// access rights of its directory). Each `write` appends at the file's current end in one
/// call, so that lines of two runs sharing the file do not mix.
class AppendFile {
  public:
    /// The line end of the platform's text files.
    static const std::string_view kLineEnd;

    /// Raises Exception naming the file and the system's reason when it cannot be opened.
    explicit AppendFile(const std::string& path);
    ~AppendFile();
    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;

    /// The file's size in bytes now.
    std::uint64_t size() const;
    /// Appends the bytes; failures (a full disk) are ignored: a log never fails a run.
    void write(std::string_view bytes) noexcept;

    /// Renames `from` to `to`, replacing a file `to`; raises Exception naming both.
    static void Replace(const std::string& from, const std::string& to);

  private:
    void close() noexcept;
    std::intptr_t handle_;
};

}  // namespace zs
