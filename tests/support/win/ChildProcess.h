#pragma once

#include <map>
#include <string>
#include <vector>

namespace zs::test {

struct ChildResult {
    unsigned long exitCode = 0;
    std::string output;  ///< standard output and error, as bytes
};

/// Runs a Windows program to its end, its standard output and error going to one file that is
/// read afterwards. `env` entries are added to (an empty value: removed from) this process's
/// environment; `workingDir` empty keeps this process's.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {},
                     const std::string& workingDir = {});

}  // namespace zs::test
