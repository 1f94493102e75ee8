// Every run on one machine against one database excludes every other, whatever its account
// and environment: the service (its runtime directory, a private /tmp), a cron run as root and
// an admin's shell all lock in the machine-wide directory. The test build's machine-wide
// directory lies in the build tree (ZEITSYNC_MACHINE_LOCK_DIR); each run here sees a directory
// of the test's own there, through a bind mount in a mount namespace of its own, so the machine's
// /run is never touched.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/InstalledProgram.h"
#include "support/Process.h"
#include "support/StandinService.h"
#include "support/TestDatabase.h"
#include "support/Workshop.h"

namespace zs {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Env = std::map<std::string, std::string>;

const std::string kMachineParent = ZEITSYNC_BINARY_DIR "/machine-run";

class MachineLock : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0 || !fs::exists("/usr/bin/unshare"))
            GTEST_SKIP() << "needs root and unshare";
        db_.exec(test::kOneEmployeeWorkshop);
        fs::create_directories(kMachineParent);
        fs::create_directory(run_.file("zeitsync"));
        chmod(run_.file("zeitsync").c_str(), 0770);
    }

    // The program in a mount namespace of its own where the machine-wide directory is the
    // test's; with `privateTmp` /tmp is a new one, as the service's PrivateTmp= makes it, where
    // only the test's own directories are mounted again (the program, its database, the
    // stand-in's certificate), as the service's ReadWritePaths= would show them.
    std::vector<std::string> Command(bool privateTmp, const std::vector<std::string>& args,
                                     const Env& env) const {
        std::string script = "mount --bind \"$1\" \"$2\" && shift 2 && ";
        if (privateTmp) {
            const std::string saved = kMachineParent + "-tmp";
            fs::create_directories(saved);
            script += "mount --bind /tmp '" + saved + "' && mount -t tmpfs tmpfs /tmp && ";
            for (const std::string& dir : TemporaryDirectories(env))
                script += "mkdir -p '" + dir + "' && mount --bind '" + saved + "/" + dir.substr(5) +
                          "' '" + dir + "' && ";
        }
        script += "exec \"$@\"";
        std::vector<std::string> command{"--mount",      "--propagation",
                                         "private",      "/bin/sh",
                                         "-c",           script,
                                         "sh",           run_.path(),
                                         kMachineParent, program_.Executable()};
        command.insert(command.end(), args.begin(), args.end());
        command.insert(command.end(), {"-fid", "17", "-pw", "geheim"});
        return command;
    }

    // The directories right under /tmp that the run needs.
    std::set<std::string> TemporaryDirectories(const Env& env) const {
        std::vector<std::string> paths{program_.Directory(), db_.path(), run_.path()};
        for (const auto& [name, value] : env)
            paths.push_back(value);
        std::set<std::string> dirs;
        for (const std::string& path : paths)
            if (path.starts_with("/tmp/"))
                dirs.insert(path.substr(0, path.find('/', 5)));
        return dirs;
    }

    // What every run has; the rest is its own.
    Env Environment(Env own) const {
        Env env = service_.clientEnvironment();
        env["XDG_CONFIG_HOME"] = program_.Directory();
        env["ZEITSYNC_STATE_DIR"] = program_.StateDirectory();
        for (const char* unset :
             {"ZEITSYNC_LOCK_DIR", "RUNTIME_DIRECTORY", "XDG_RUNTIME_DIR", "FIREBIRD_LOCK"})
            env.emplace(unset, "");
        for (auto& [name, value] : own)
            env[name] = value;
        return env;
    }

    test::TestDatabase db_;
    test::InstalledProgram program_{db_.path()};
    test::StandinService service_;
    test::TempDir run_;
    test::TempDir other_;
};

TEST_F(MachineLock, TheServiceACronRunAndAShellRunExcludeEachOther) {
    // The service's private /tmp is a new file system over /tmp: a build below /tmp would
    // vanish under it, with the place the old /tmp is kept at to bring the test's own
    // directories back.
    if (kMachineParent.starts_with("/tmp/"))
        GTEST_SKIP() << "the build directory lies below /tmp, which the service's private /tmp "
                        "hides";
    service_.setReplies({{.path = "getdata4.php", .holdMs = 60'000}});
    const std::string machineDir = kMachineParent + "/zeitsync";
    // The service: its runtime directory is the machine-wide one, its /tmp its own (the
    // engine's lock directory with it).
    const Env serviceEnv = Environment({{"RUNTIME_DIRECTORY", machineDir}});
    auto service = std::make_unique<test::BackgroundProcess>(
        "/usr/bin/unshare", Command(true, {"-g", "-v"}, serviceEnv), serviceEnv);
    ASSERT_TRUE(service->WaitForOutput("Start GetData", 30'000));

    fs::create_directory(other_.file("xdg"));
    chmod(other_.file("xdg").c_str(), 0700);
    const struct {
        const char* who;
        Env env;
    } others[] = {
        {"cron as root", {{"TMPDIR", other_.path()}, {"FIREBIRD_LOCK", other_.path()}}},
        {"an admin's shell",
         {{"XDG_RUNTIME_DIR", other_.file("xdg")}, {"FIREBIRD_LOCK", other_.file("xdg")}}},
        {"a shell with its own lock directory", {{"ZEITSYNC_LOCK_DIR", other_.path()}}},
    };
    for (const auto& o : others) {
        SCOPED_TRACE(o.who);
        const Env env = Environment(o.env);
        const auto r = test::RunProcess("/usr/bin/unshare", Command(false, {"-g"}, env), env);
        EXPECT_EQ(r.exitCode, 4) << r.output << r.errors;
        EXPECT_THAT(r.output, HasSubstr("Ein anderer Lauf arbeitet schon mit der Datenbank " +
                                        db_.path() + " (Sperre " + machineDir + "/zeitsync-"));
    }
    service->Kill();
    service->Wait();

    // Free again: the cron run does its work.
    service_.clearReplies();
    const Env env = Environment({{"TMPDIR", other_.path()}});
    const auto r = test::RunProcess("/usr/bin/unshare", Command(false, {"-g"}, env), env);
    EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
}

}  // namespace
}  // namespace zs
