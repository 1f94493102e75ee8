#pragma once

#include <string>
#include <string_view>

namespace zs {

/// Appends lines to a file that must hold what it was given before the program goes on: what a
/// download sets aside is deleted on the service right after.
class DurableAppendFile {
  public:
    /// Appends `lines` (each ended by a line break) to the file `path` and returns only once
    /// they are on the disk. The first starts on a line of its own: a file whose last line has
    /// no line break (as some editors save it) gets one first, so that no two lines run into
    /// one. A missing file is created private to the user (POSIX mode 0600; on Windows with the
    /// directory's permissions), and its directory entry made durable too. The file is never
    /// opened through a symbolic link (or, on Windows, another reparse point) and must be a
    /// regular file of this user. Raises Exception naming the file and the reason.
    static void AppendLines(const std::string& path, std::string_view lines);
};

}  // namespace zs
