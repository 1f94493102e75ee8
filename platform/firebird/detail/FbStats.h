#pragma once

namespace zs::fb {

/// Counts the statements the program runs on the database, for measuring a run: when the
/// environment variable ZEITSYNC_STATS is set, the count is written to standard error as the
/// process ends ("zeitsync-stats: statements=N").
class Stats {
  public:
    static void Statement() noexcept;
};

}  // namespace zs::fb
