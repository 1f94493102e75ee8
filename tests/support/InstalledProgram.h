#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/Process.h"

namespace zs::test {

/// The real zeitsync executable copied into a fresh directory beside a "firmen.ini", as it is
/// installed at a workshop; the program reads the file from its own directory.
class InstalledProgram {
  public:
    /// Writes a firmen.ini whose section CONNECTION1 opens `databasePath` with the embedded
    /// engine (no file when `databasePath` is empty).
    explicit InstalledProgram(const std::string& databasePath = {});

    /// Replaces firmen.ini with the given text.
    void WriteFirmenIni(const std::string& content) const;
    const std::string& Executable() const { return executable_; }
    const std::string& Directory() const { return dir_.path(); }
    /// Where its runs lock, as -check names it: root's always in the machine's directory (the
    /// test program's own, tests/support/machine), another account's in this directory.
    std::string LockPlace() const;
    /// The state directory of the runs (not created by this object).
    std::string StateDirectory() const { return dir_.file("state"); }

    /// Runs the program; XDG_CONFIG_HOME points into the program's directory so that no test
    /// sees the machine's own registry stand-in, and the run lock of an account other than root
    /// lives there too (ZEITSYNC_LOCK_DIR; root's is in the test program's /run/zeitsync,
    /// `LockPlace()`): runs of one InstalledProgram exclude each other. So does the state
    /// directory (ZEITSYNC_STATE_DIR, `StateDirectory()`), unless `env` names another.
    ProcessResult Run(const std::vector<std::string>& args,
                      std::map<std::string, std::string> env = {}) const;
    /// Runs the program as `Run` does, with its standard output on a pipe nobody reads.
    ProcessResult RunWithClosedOutput(const std::vector<std::string>& args,
                                      std::map<std::string, std::string> env = {}) const;
    /// Starts the program in the background, with the same environment as `Run`.
    std::unique_ptr<BackgroundProcess> Start(const std::vector<std::string>& args,
                                             std::map<std::string, std::string> env = {}) const;

  private:
    TempDir dir_;
    std::string executable_;
};

/// The messages of the console lines (what follows the time stamp and two blanks), and the
/// lines without a time stamp (the error line) as they are.
std::vector<std::string> LogMessages(const std::string& output);

/// "[CONNECTION1]" with Server=EMBEDDED and the database path.
std::string EmbeddedFirmenIni(const std::string& databasePath, int connectionNumber = 1);

}  // namespace zs::test
