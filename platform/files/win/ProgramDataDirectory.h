#pragma once

#include <string>

namespace zs {

/// The program's machine-wide directory on Windows, %ProgramData%\zeitsync: the state
/// directory of every account's runs and the place of their run locks, so that the task's runs
/// and an administrator's exclude each other and share what waits for a person.
class ProgramDataDirectory {
  public:
    /// %ProgramData%\zeitsync (C:\ProgramData\zeitsync when the variable is missing).
    static std::string Path();
    /// Makes `path` with its missing parents, for its owner, the administrators and the
    /// system only (%ProgramData% lets every user read what another puts there). Raises
    /// Exception "<what> <path> lässt sich nicht anlegen: <reason>".
    static void Create(const std::string& path, const std::string& what);
};

}  // namespace zs
