#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/Process.h"

namespace zs::test {

/// A second local account for the tests: nobody (uid 65534), reached through setpriv. Only a
/// test run as root can switch to it.
class OtherAccount {
  public:
    static constexpr unsigned kUid = 65534;

    /// Empty when the tests can act as nobody; else why not (for GTEST_SKIP).
    static std::string Unavailable();
    /// Runs `program` as nobody, to its end.
    static ProcessResult Run(const std::string& program, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env = {},
                             const std::string& workingDir = {});
    /// Starts `program` as nobody in the background.
    static std::unique_ptr<BackgroundProcess> Start(
        const std::string& program, const std::vector<std::string>& args,
        const std::map<std::string, std::string>& env = {});
    /// Runs a shell command line as nobody.
    static ProcessResult Shell(const std::string& command);
};

/// A directory open to every account and sticky, as /tmp is: where another account can place
/// files, links and directories of its own. Removed with the object.
class SharedDirectory {
  public:
    SharedDirectory();
    const std::string& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

  private:
    TempDir dir_;
};

}  // namespace zs::test
