#pragma once

#include <string>

namespace zs {

/// The directory where the program keeps what outlives a run and waits for a person: the
/// records that a download had to set aside. Chosen, first match wins, by
/// `ZEITSYNC_STATE_DIR`; `STATE_DIRECTORY` (set by systemd's `StateDirectory=`, the first
/// of several); on POSIX systems, for root and every account that shares the machine's lock
/// directory, the service's state directory (/var/lib/zeitsync, ZEITSYNC_SERVICE_STATE_DIR at
/// build time), so that what the service sets aside is what root's runs list and retry; else
/// `$XDG_STATE_HOME/zeitsync`, else `~/.local/state/zeitsync`; on Windows
/// `%ProgramData%\zeitsync`. Empty settings count as unset.
class StateDirectory {
  public:
    /// The directory by the rules above. Raises Exception when none can be found (no home
    /// directory).
    static std::string Path();
    /// The directory, created with its missing parents when it does not exist, private to the
    /// user (POSIX mode 0700; on Windows readable only by its owner, the administrators and
    /// the system). Raises Exception naming the directory when it cannot be made or fails
    /// `Check`.
    static std::string Ensure();
    /// Refuses, with Exception naming the directory and the setting that chose it, a directory
    /// that another account could empty: a symbolic link (however the path is spelled, a
    /// trailing "/" included), no directory, another account's (the service's state directory
    /// may be root's or the service account's), or one that group or others
    /// may write; and one that does not exist yet when `Ensure` could not make it (the nearest
    /// existing level on its path is no directory or closed to this account). Returns whether
    /// it exists. The run and -check both ask this, so that they never disagree.
    static bool Check();
    /// The path of the file `name` in the directory (not created).
    static std::string File(const std::string& directory, const std::string& name);

  private:
    /// Which setting chose `Path()`, for messages.
    static std::string Source();
    /// The operating system's default when no setting names the directory.
    static std::string DefaultPath();
    /// The state directory of the service, which root's runs share (empty on Windows).
    static std::string ServicePath();
    /// Creates `path` and its missing parents, private to the user; the service's state
    /// directory as the package makes it.
    static void Create(const std::string& path);
    /// Refuses, as `Create` would, a missing `path` whose nearest existing level is no
    /// directory or one this account may not write.
    static void CheckCreatable(const std::string& path);
};

}  // namespace zs
