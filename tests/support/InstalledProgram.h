#pragma once

#include <map>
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

    /// Runs the program; XDG_CONFIG_HOME points into the program's directory so that no test
    /// sees the machine's own registry stand-in.
    ProcessResult Run(const std::vector<std::string>& args,
                      std::map<std::string, std::string> env = {}) const;

private:
    TempDir dir_;
    std::string executable_;
};

/// "[CONNECTION1]" with Server=EMBEDDED and the database path.
std::string EmbeddedFirmenIni(const std::string& databasePath, int connectionNumber = 1);

}  // namespace zs::test
