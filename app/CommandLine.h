#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zs {

/// The program's switches: `-name` or `/name`, names compared without regard to case.
class CommandLine {
  public:
    /// `args` without the program's own path; empty arguments are dropped here, so they can
    /// neither be nor separate a switch's value.
    explicit CommandLine(const std::vector<std::string>& args);
    CommandLine(int argc, char** argv);

    /// True when an argument is exactly a switch character followed by `name`.
    bool Flag(std::string_view name) const;
    /// The value of the first argument that starts with a switch character and `name`: the rest
    /// of that argument (one ':' after the name skipped), or else the next argument unless it
    /// starts with '-' or '/'. Empty when there is none.
    std::string Value(std::string_view name) const;
    /// `Value` converted to a 32-bit integer; `defaultValue` when empty or not a number.
    std::int32_t Integer(std::string_view name, std::int32_t defaultValue) const;

  private:
    std::vector<std::string> args_;
};

/// Switches of one run, evaluated in the order s, g, v, fnr, fid, pw, z, oFertAbg.
struct RunSwitches {
    bool s = false;
    bool g = false;
    bool v = false;
    std::int32_t fnr = 1;
    std::int32_t fid = 0;
    std::string pw;
    bool z = false;
    bool oFertAbg = false;

    static RunSwitches From(const CommandLine& commandLine);
};

}  // namespace zs
