#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/run/ExitCode.h"

namespace zs {

/// The program's switches: `-name` or `/name`, names compared without regard to case.
class CommandLine {
  public:
    /// `args` without the program's own path; empty arguments are dropped here, so they can
    /// neither be nor separate a switch's value.
    explicit CommandLine(const std::vector<std::string>& args);
    CommandLine(int argc, char** argv);

    /// What the command line says about one value switch.
    struct Found {
        bool given = false;                ///< an argument matches the switch
        std::optional<std::string> value;  ///< its value; nullopt when it has none
        std::string nextSwitch;            ///< the switch that stands where the value belongs
    };

    /// True when an argument is exactly a switch character followed by `name`.
    bool Flag(std::string_view name) const;
    /// The first argument that starts with a switch character and `name`: its value is the rest
    /// of that argument (one ':' after the name skipped), or else the next argument unless it
    /// starts with '-' or '/'. With `negativeNumber`, a next argument of '-' and digits only is
    /// taken as the value too (`-fnr -1`); with `absolutePath`, a next argument that starts
    /// with '/' and holds another '/' (`-summary /var/log/x.json`): no switch contains one.
    /// Later arguments that match too are read the same way, and ignored.
    Found Find(std::string_view name, bool negativeNumber = false, bool absolutePath = false) const;
    /// `Find(name).value`, empty when there is none.
    std::string Value(std::string_view name) const;

    /// True when the command line holds no argument at all (a bare `zeitsync`).
    bool Empty() const;

    /// The arguments that no `Flag` or `Find` asked so far has read, as a switch or as a
    /// switch's value, in their order: what the user meant by them is unknown.
    std::vector<std::string> Unread() const;

  private:
    /// Reads one matching argument at `i`: its value and whether the next argument is it.
    Found Read(std::size_t i, std::string_view name, bool negativeNumber, bool absolutePath) const;

    std::vector<std::string> args_;
    /// Which arguments a question has read; the questions do not change what they answer.
    mutable std::vector<bool> read_;
};

/// Switches of one run and the reason, if any, why they do not make a run.
struct RunSwitches {
    bool help = false;     ///< -h, -?, --help
    bool version = false;  ///< --version
    bool s = false;
    bool g = false;
    bool v = false;
    std::int32_t fnr = 1;
    std::int32_t fid = 0;
    std::string pw;
    bool z = false;
    bool oFertAbg = false;
    bool check = false;    ///< -check, --check: check the set-up instead of running
    bool dry = false;      ///< -dry, --dry-run: show what the run would do, change nothing
    bool wartend = false;  ///< -wartend, --wartend: list what waits for a person, change nothing
    /// -summary FILE: where the run summary goes; nullopt without the switch.
    std::optional<std::string> summary;
    /// --config FILE: the firmen.ini to read; nullopt: the usual places.
    std::optional<std::string> config;
    /// --log FILE: the log file the run's lines are appended to; nullopt without the switch.
    std::optional<std::string> log;

    /// The line that refuses the run, empty when the switches are sound; `exitCode` then says
    /// how the process ends (firm id, password, or Failed: another switch or an unknown
    /// argument).
    std::string refusal;
    /// What to do about the refusal, for the "Hinweis:" line after it; empty when nothing.
    std::string refusalHint;
    ExitCode exitCode = ExitCode::Done;

    /// `passwordFromEnvironment` stands in for a missing `-pw` (ZEITSYNC_PASSWORD, else
    /// ZEITSYNC_PASSWORD_FILE); `passwordProblem`, when not empty, is why the environment's
    /// password could not be read, the refusal of a run without `-pw`.
    static RunSwitches From(const CommandLine& commandLine,
                            const std::optional<std::string>& passwordFromEnvironment = {},
                            const std::string& passwordProblem = {});
};

}  // namespace zs
