/*
 * Checks which state directory the rules pick from the environment, and that Ensure creates it.
 * Each case installs its variables through a Variables guard that reloads Settings so the rules
 * see them, and restores the outer values when the guard goes out of scope. Cases run from the
 * highest-ranked setting down: the program's own variable, the service manager's list, the XDG
 * state home, then HOME. On POSIX, root gets the service's directory instead of the user's.
 */
#include "platform/files/StateDirectory.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "platform/run/Environment.h"
#include "platform/run/Errors.h"
#include "platform/run/Settings.h"

namespace zs {
namespace {

namespace fs = std::filesystem;

// On POSIX an empty optional unsets the variable while an empty string stays set, so cases can
// model both a missing and an empty setting.
void SetEnv(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // An empty value removes the variable.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
#endif
}

bool Root() {
#ifdef _WIN32
    return false;
#else
    return geteuid() == 0;
#endif
}

// The variables the rules read, set for one case and restored afterwards.
class Variables {
  public:
    // Every listed variable is set or cleared, not only those in values, so nothing from the outer
    // environment leaks into a case; Settings::Load runs once all of them are in place.
    explicit Variables(const std::map<std::string, std::string>& values) {
        for (const char* name :
             {"ZEITSYNC_STATE_DIR", "STATE_DIRECTORY", "XDG_STATE_HOME", "HOME", "ProgramData"}) {
            saved_[name] = GetEnv(name);
            const auto v = values.find(name);
            SetEnv(name, v == values.end() ? std::nullopt : std::optional<std::string>(v->second));
        }
        zs::Settings::Load();
    }
    // Puts back the saved values, clearing those that were absent, and reloads so later tests see
    // the outer environment again.
    ~Variables() {
        for (const auto& [name, value] : saved_)
            SetEnv(name, value);
        zs::Settings::Load();
    }
    Variables(const Variables&) = delete;
    Variables& operator=(const Variables&) = delete;

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(StateDirectory, TheFirstSettingThatNamesOneWins) {
    const struct {
        std::map<std::string, std::string> settings;
        std::string directory;
    } cases[] = {
#ifdef _WIN32
        {{{"ZEITSYNC_STATE_DIR", "D:\\Zustand"}, {"ProgramData", "C:\\ProgramData"}},
         "D:\\Zustand"},
        {{{"ProgramData", "C:\\ProgramData"}}, "C:\\ProgramData\\zeitsync"},
        {{{"ZEITSYNC_STATE_DIR", ""}, {"ProgramData", "E:\\Daten"}}, "E:\\Daten\\zeitsync"},
#else
        {{{"ZEITSYNC_STATE_DIR", "/srv/zustand"},
          {"STATE_DIRECTORY", "/var/lib/zeitsync"},
          {"XDG_STATE_HOME", "/home/u/.state"},
          {"HOME", "/home/u"}},
         "/srv/zustand"},
        // systemd names every directory of StateDirectory=; the first is the program's own.
        {{{"ZEITSYNC_STATE_DIR", ""},
          {"STATE_DIRECTORY", "/var/lib/zeitsync:/var/lib/andere"},
          {"HOME", "/home/u"}},
         "/var/lib/zeitsync"},
        // Root shares the service's directory (the tests through the program show it).
        {{{"STATE_DIRECTORY", ""}, {"XDG_STATE_HOME", "/home/u/.state"}, {"HOME", "/home/u"}},
         Root() ? "/var/lib/zeitsync" : "/home/u/.state/zeitsync"},
        // A relative XDG directory is to be ignored.
        {{{"XDG_STATE_HOME", "state"}, {"HOME", "/home/u"}},
         Root() ? "/var/lib/zeitsync" : "/home/u/.local/state/zeitsync"},
        {{{"HOME", "/home/u"}}, Root() ? "/var/lib/zeitsync" : "/home/u/.local/state/zeitsync"},
#endif
    };
    // Each guard lasts one iteration, so every case starts from the restored outer environment.
    for (const auto& c : cases) {
        const Variables settings(c.settings);
        EXPECT_EQ(StateDirectory::Path(), c.directory);
    }
#ifndef _WIN32
    // With none of the variables set, a non-root user has nowhere to keep state and Path throws.
    const Variables none({});
    if (!Root()) {
        EXPECT_THROW(StateDirectory::Path(), Exception);
    }
#endif
}

TEST(StateDirectory, EnsureMakesMissingLevelsPrivateAndRefusesAFile) {
    // A steady-clock count in the name keeps this run apart from leftovers of other runs.
    const fs::path base =
        fs::temp_directory_path() /
        ("zeitsync-state-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    const fs::path dir = base / "a" / "zeitsync";
    const Variables settings({{"ZEITSYNC_STATE_DIR", dir.string()}});

    EXPECT_EQ(StateDirectory::Ensure(), dir.string());
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(StateDirectory::Ensure(), dir.string());
    EXPECT_EQ(StateDirectory::File(dir.string(), "q.jsonl"), (dir / "q.jsonl").string());
#ifndef _WIN32
    // Each level that Ensure created, not only the last one, must be owner-only.
    for (const fs::path& level : {base, base / "a", dir})
        EXPECT_EQ(fs::status(level).permissions() & fs::perms::all, fs::perms::owner_all) << level;
#endif
    fs::remove_all(dir);
    // A regular file where the directory should be makes Ensure throw.
    std::ofstream(dir.string()) << "kein Verzeichnis";
    EXPECT_THROW(StateDirectory::Ensure(), Exception);
    fs::remove_all(base);
}

}  // namespace
}  // namespace zs
