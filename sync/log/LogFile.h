#pragma once

#include <cstdint>
#include <string>

#include "platform/files/AppendFile.h"

namespace zs {

/// The log file of --log: every line of the run, each with its time stamp, appended in UTF-8
/// with the platform's line end, whether or not the lines also go to the console. A file grown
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

    /// Appends a line that already carries its time stamp (a progress line).
    void Write(const std::string& stampedLine);
    /// Appends a line with the current time stamp put in front (as a progress line has it).
    void WriteStamped(const std::string& line);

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
