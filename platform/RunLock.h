#pragma once

#include <optional>
#include <string>

namespace zs {

/// One run per database at a time: an exclusive lock on a file whose name derives from the
/// database's identity, in ZEITSYNC_LOCK_DIR or else the temporary directory (shared by all
/// users, so a scheduled run and one started by hand exclude each other). The operating system
/// releases the lock when the process ends in any way.
class RunLock {
  public:
    /// Takes the lock of `identity`; nullopt when another process holds it. Raises Exception
    /// when the lock file cannot be opened.
    static std::optional<RunLock> TryAcquire(const std::string& identity);
    /// The lock file that `identity` uses.
    static std::string PathFor(const std::string& identity);

    ~RunLock();
    RunLock(RunLock&& other) noexcept;
    RunLock& operator=(RunLock&& other) noexcept;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

  private:
    explicit RunLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace zs
