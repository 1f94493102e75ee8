#pragma once

#include <cstdint>
#include <string>

#include "platform/files/AppendFile.h"
#include "platform/text/DateTime.h"

namespace zs {

/// The log file of --log: every line of the run, each with its time stamp, appended in UTF-8
/// with the platform's line end, whether or not the lines also go to the console. The stamp is
/// the local time as "2026-12-13 21:13:31" on every system and in every locale, so that the
/// files of all machines read and sort alike; the console keeps the locale's form. A file grown
/// past the size limit is renamed to FILE.1 (an older FILE.1 goes) before the run writes; runs
/// that find it grown at once take turns under the file's own lock, and only the first renames
/// it. A rename that fails (an account that owns the file but not its directory) leaves the
/// run appending to the file it has, with a warning. Control characters of a line are written
/// out as text (EscapeControls), as on the console.
class LogFile {
  public:
    /// Opens (and rotates) the file; raises Exception naming the file, or the setting
    /// ZEITSYNC_LOG_MAX_BYTES when it is malformed.
    explicit LogFile(const std::string& path);

    /// Appends the line with the current time stamp and two blanks put in front; one trailing
    /// line feed of the line is dropped.
    void WriteStamped(const std::string& line);

    /// What `WriteStamped` writes for `line` at `now` (local time), without the line end.
    static std::string Stamped(const std::string& line, TDateTime now);

    /// Why the file could not be rotated ("Warnung: ..."), for the run to show; empty when it
    /// was not due or went well.
    const std::string& warning() const { return warning_; }

    /// The limit above which the file is rotated: ZEITSYNC_LOG_MAX_BYTES, else 10 MiB.
    static std::uint64_t MaxBytes();

  private:
    AppendFile OpenRotated(const std::string& path);

    std::string warning_;
    AppendFile file_;
};

}  // namespace zs
