#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "sync/RunCounts.h"

namespace zs {

/// The small JSON document a run leaves for monitoring (-summary FILE): when it ran, with
/// which switches (never the password), how it ended, what it did, and when the last run
/// that succeeded ended (`lastSuccess`, carried over from the summary it replaces).
class RunSummary {
  public:
    /// Starts the clock, and reads the last success from the summary that is there.
    explicit RunSummary(RunSwitches switches);

    /// The document for a run that ended now; `errorLine` empty for none. A failed run's
    /// `temporary` says whether the next run may succeed on its own.
    std::string Json(int exitCode, const std::string& errorLine, bool temporary,
                     const RunCounts& counts) const;

    /// Writes `json` to `path` through a temporary file made exclusively in the same directory
    /// and a rename (ReplaceFileAtomically), so a reader sees the old document or the new one,
    /// never a part, and no link placed there is followed. Raises Exception naming the file
    /// and why.
    static void WriteAtomically(const std::string& path, const std::string& json);

    /// Whether a run that ends with `exitCode` is a success of the schedule: a run that
    /// changes what it should, not a check, a listing or a dry run.
    bool Succeeded(int exitCode) const;

  private:
    RunSwitches switches_;
    std::chrono::system_clock::time_point start_;
    std::optional<std::string> lastSuccess_;
};

}  // namespace zs
