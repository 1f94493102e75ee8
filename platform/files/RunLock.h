#pragma once

#include <optional>
#include <string>

namespace zs {

/// One run per database at a time: an exclusive lock on a file whose name derives from the
/// database's identity, in the run lock directory (RunLockDirectory: ZEITSYNC_LOCK_DIR, else a
/// directory only the running account can write). The operating system releases the lock when
/// the process ends in any way.
class RunLock {
  public:
    /// Takes the lock of `identity`; nullopt when another process holds it. Raises Exception
    /// when the lock directory or file cannot be used.
    static std::optional<RunLock> TryAcquire(const std::string& identity);
    /// The lock file that `identity` uses.
    static std::string PathFor(const std::string& identity);
    /// Who holds the lock of `identity` when it is a process of another account (a shared
    /// ZEITSYNC_LOCK_DIR): "nobody (uid 65534), PID 4711"; empty otherwise.
    static std::string ForeignHolder(const std::string& identity);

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
