// The places root shares with the service account, through the real executable: the machine's
// lock directory (/run/zeitsync) and the service's state directory (/var/lib/zeitsync). Every
// run on one machine against one database excludes every other, whatever its account and
// environment; what either account makes there stays usable by the other; root's runs list
// and retry what the service set aside. The test program works on places of its own there
// (tests/support/machine); the service account is nobody, named zeitsync in a private view of
// /etc/passwd.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/InstalledProgram.h"
#include "support/OtherAccount.h"
#include "support/Process.h"
#include "support/StandinService.h"
#include "support/TestDatabase.h"
#include "support/Workshop.h"

namespace zs {
namespace {

namespace fs = std::filesystem;
using test::OtherAccount;
using ::testing::HasSubstr;
using ::testing::Not;
using Env = std::map<std::string, std::string>;

const std::string kLockDir = "/run/zeitsync";
const std::string kStateDir = "/var/lib/zeitsync";

struct Owner {
    unsigned uid, gid, mode;
    bool operator==(const Owner&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Owner& o) {
    return out << o.uid << ":" << o.gid << " " << std::oct << o.mode << std::dec;
}

Owner OwnerOf(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return {~0u, ~0u, 0};
    return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

std::vector<std::string> Files(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files.push_back(entry.path().string());
    return files;
}

// The package's account as this system would have it, for the test program only: a copy of
// /etc/passwd with zeitsync (nobody's uid and group) mounted over it in the test's namespace.
class ServiceAccountView {
  public:
    ServiceAccountView() {
        test::WriteFile(
            passwd_.file("passwd"),
            test::ReadFile("/etc/passwd") +
                "zeitsync:x:65534:65534:zeitsync:/var/lib/zeitsync:/usr/sbin/nologin\n");
        chmod(passwd_.file("passwd").c_str(), 0644);
        chmod(passwd_.path().c_str(), 0755);
        mounted_ =
            mount(passwd_.file("passwd").c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) == 0;
    }
    ~ServiceAccountView() {
        if (mounted_)
            umount("/etc/passwd");
    }
    ServiceAccountView(const ServiceAccountView&) = delete;
    ServiceAccountView& operator=(const ServiceAccountView&) = delete;
    bool mounted() const { return mounted_; }

  private:
    test::TempDir passwd_;
    bool mounted_ = false;
};

std::string Zeit(const std::string& anfang, const std::string& ende) {
    return R"({"ANFANG":")" + anfang + R"(","ENDE":")" + ende +
           R"(","MINUMM":"E1","TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":"b",)"
           R"("KENNZEICHEN":null})";
}

class MachinePlaces : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = OtherAccount::Unavailable(); !why.empty())
            GTEST_SKIP() << why;
        if (!fs::exists("/usr/bin/unshare"))
            GTEST_SKIP() << "needs unshare";
        // The service account's runs reach the program, the database and the stand-in's
        // certificate; the engine's locks and the temporary files go to a shared directory.
        chmod(data_.path().c_str(), 0755);
        chmod(db_.path().c_str(), 0666);
        chmod(program_.Directory().c_str(), 0755);
        chmod(fs::path(service_.clientEnvironment()["ZEITSYNC_CA_FILE"]).parent_path().c_str(),
              0755);
        db_.exec(test::kOneEmployeeWorkshop);
        fs::remove_all(kLockDir);
        fs::remove_all(kStateDir);
    }

    void TearDown() override {
        fs::remove_all(kLockDir);
        fs::remove_all(kStateDir);
    }

    // The environment of a run that finds its places by itself.
    Env Environment(const Env& own = {}) const {
        Env env = service_.clientEnvironment();
        env["XDG_CONFIG_HOME"] = program_.Directory() + "/config";
        env["FIREBIRD_LOCK"] = shared_.path();
        env["TMPDIR"] = shared_.path();
        env["HOME"] = "/root";
        for (const char* unset : {"ZEITSYNC_LOCK_DIR", "ZEITSYNC_STATE_DIR", "RUNTIME_DIRECTORY",
                                  "STATE_DIRECTORY", "XDG_RUNTIME_DIR", "XDG_STATE_HOME"})
            env[unset] = "";
        for (const auto& [name, value] : own)
            env[name] = value;
        return env;
    }

    static std::vector<std::string> Args(std::vector<std::string> args) {
        args.insert(args.end(), {"-fid", "17", "-pw", "geheim"});
        return args;
    }

    // Root from a shell whose umask keeps what it makes private.
    test::ProcessResult AsRoot(const std::vector<std::string>& args, const Env& own = {}) const {
        Env env = Environment({{"FIREBIRD_LOCK", rootsEngine_.path()}});
        for (const auto& [name, value] : own)
            env[name] = value;
        const mode_t before = umask(077);
        auto r = test::RunProcess(program_.Executable(), Args(args), env, program_.Directory());
        umask(before);
        return r;
    }

    test::ProcessResult AsService(const std::vector<std::string>& args) const {
        return OtherAccount::Run(program_.Executable(), Args(args),
                                 Environment({{"HOME", kStateDir}}), program_.Directory());
    }

    void Deliver(const std::vector<std::string>& zeiten) {
        std::string list;
        for (const auto& z : zeiten)
            list += (list.empty() ? "" : ",") + z;
        service_.setReplies(
            {{.path = "getdata4.php", .body = R"({"zeiten":[)" + list + R"(],"mitzeiten":[]})"}});
    }

    test::TempDir data_;
    test::TestDatabase db_{data_.path()};
    test::InstalledProgram program_{db_.path()};
    test::StandinService service_;
    test::SharedDirectory shared_;
    // The embedded engine's lock files, which root's umask keeps from the service account.
    test::TempDir rootsEngine_;
};

// A from-source install has no package to make the lock directory: root's first run makes it
// as the package does, the service account's and its group's, setgid; without the account it
// is root's. Either way -check names it.
TEST_F(MachinePlaces, RootMakesTheLockDirectoryAsThePackageDoes) {
    for (const bool account : {false, true}) {
        SCOPED_TRACE(account ? "with the service account" : "without it");
        std::unique_ptr<ServiceAccountView> view;
        if (account) {
            view = std::make_unique<ServiceAccountView>();
            ASSERT_TRUE(view->mounted());
        }
        const auto r = AsRoot({"-check"});
        EXPECT_THAT(
            r.output,
            HasSubstr("OK      Laufsperre in /run/zeitsync (Sperrverzeichnis des Rechners)"));
        const unsigned id = account ? OtherAccount::kUid : 0;
        EXPECT_EQ(OwnerOf(kLockDir), (Owner{id, id, 02770}));
        fs::remove_all(kLockDir);
    }
}

// The service account opens the locks root's runs made, however the directory came to be and
// whatever umask root had: each lock file is the directory's group's and open to it. A lock
// that an earlier version left private to root is opened up by root's next run.
TEST_F(MachinePlaces, ALockRootMadeOpensForTheServiceAccount) {
    const ServiceAccountView view;
    ASSERT_TRUE(view.mounted());
    const auto makeDirectory = [](unsigned mode) {
        return [mode] {
            fs::create_directory(kLockDir);
            ASSERT_EQ(chown(kLockDir.c_str(), OtherAccount::kUid, OtherAccount::kUid), 0);
            ASSERT_EQ(chmod(kLockDir.c_str(), mode), 0);
        };
    };
    const auto leftOverPrivate = [this] {
        ASSERT_EQ(AsRoot({}).exitCode, 0);
        for (const std::string& file : Files(kLockDir)) {
            ASSERT_EQ(chown(file.c_str(), 0, 0), 0);
            ASSERT_EQ(chmod(file.c_str(), 0600), 0);
        }
    };
    const struct {
        const char* how;
        std::function<void()> make;
    } cases[] = {
        {"made by root's first run", [] {}},
        {"made by the package of old, 0770 without setgid", makeDirectory(0770)},
        {"made by the package, 2770", makeDirectory(02770)},
        {"a lock left private to root", leftOverPrivate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        c.make();
        const auto root = AsRoot({});
        ASSERT_EQ(root.exitCode, 0) << root.output;
        const auto files = Files(kLockDir);
        EXPECT_EQ(files.size(), 2u);  // the configured name's and the engine's file's
        for (const std::string& file : files) {
            const Owner o = OwnerOf(file);
            EXPECT_EQ(o.gid, OtherAccount::kUid) << file;
            EXPECT_EQ(o.mode & 0040, 0040u) << file;
        }
        const auto service = AsService({});
        EXPECT_EQ(service.exitCode, 0) << service.output;
        EXPECT_THAT(service.output, Not(HasSubstr("Sperrdatei")));
        fs::remove_all(kLockDir);
    }
}

// The alert's command lists what the service set aside, run by root as printed; what root's
// runs set aside stays the service's to list and retry. Root's first run makes the service's
// directory as the package does.
TEST_F(MachinePlaces, RootAndTheServiceShareOneQuarantine) {
    const ServiceAccountView view;
    ASSERT_TRUE(view.mounted());
    const std::string file = kStateDir + "/quarantaene-17.jsonl";
    const auto waiting = [&](const test::ProcessResult& r, const std::string& count) {
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_THAT(r.output, HasSubstr("Quarantäne " + file + ": " + count));
    };

    Deliver({Zeit("2026-02-30 07:00:00", "2026-02-30 08:00:00")});
    const auto first = AsRoot({"-g"});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(OwnerOf(kStateDir), (Owner{OtherAccount::kUid, OtherAccount::kUid, 0750}));
    EXPECT_EQ(OwnerOf(file).uid, OtherAccount::kUid);
    waiting(AsService({"-wartend"}), "1 Element wartet");

    Deliver({Zeit("2026-02-31 07:00:00", "2026-02-31 08:00:00")});
    const auto service = AsService({"-g"});
    ASSERT_EQ(service.exitCode, 0) << service.output;
    // As the alert prints it.
    const auto root = test::RunProcess(program_.Executable(), {"-wartend", "-fid", "17"},
                                       Environment({{"FIREBIRD_LOCK", rootsEngine_.path()}}),
                                       program_.Directory());
    waiting(root, "2 Elemente warten");
}

// The service (its runtime directory, a private /tmp), a cron run as root and an admin's
// shell all lock in the machine's directory, whatever their environment says.
class MachineLock : public MachinePlaces {
  protected:
    // The program in a mount namespace of its own whose /tmp is a new one, as the service's
    // PrivateTmp= makes it, showing again only the test's own directories that the run needs
    // (the program, its database, the stand-in's certificate), as the service's
    // ReadWritePaths= would show them.
    std::vector<std::string> PrivateTmp(const std::vector<std::string>& args,
                                        const Env& env) const {
        std::string script = "set -e; ";
        for (const std::string& dir : TemporaryDirectories(env))
            script += "mkdir '" + fresh_.path() + dir.substr(4) + "'; mount --bind '" + dir +
                      "' '" + fresh_.path() + dir.substr(4) + "'; ";
        script += "mount --rbind '" + fresh_.path() + "' /tmp; exec \"$@\"";
        std::vector<std::string> command{
            "--mount", "--propagation", "private", "/bin/sh",
            "-c",      script,          "sh",      program_.Executable()};
        const auto all = Args(args);
        command.insert(command.end(), all.begin(), all.end());
        return command;
    }

    // The directories right under /tmp that the run needs.
    std::set<std::string> TemporaryDirectories(const Env& env) const {
        std::vector<std::string> paths{program_.Directory(), db_.path()};
        for (const auto& [name, value] : env)
            paths.push_back(value);
        std::set<std::string> dirs;
        for (const std::string& path : paths)
            if (path.starts_with("/tmp/") && !path.starts_with(fresh_.path()))
                dirs.insert(path.substr(0, path.find('/', 5)));
        return dirs;
    }

    test::TempDir fresh_;
};

TEST_F(MachineLock, TheServiceACronRunAndAShellRunExcludeEachOther) {
    service_.setReplies({{.path = "getdata4.php", .holdMs = 60'000}});
    // The service: its runtime directory is the machine's lock directory, its /tmp its own
    // (the engine's lock directory with it).
    const Env serviceEnv = Environment({{"RUNTIME_DIRECTORY", kLockDir}, {"FIREBIRD_LOCK", ""}});
    auto service = std::make_unique<test::BackgroundProcess>(
        "/usr/bin/unshare", PrivateTmp({"-g", "-v"}, serviceEnv), serviceEnv);
    ASSERT_TRUE(service->WaitForOutput("Start GetData", 30'000));

    const test::TempDir other;
    fs::create_directory(other.file("xdg"));
    chmod(other.file("xdg").c_str(), 0700);
    const struct {
        const char* who;
        Env env;
    } others[] = {
        {"cron as root", {{"TMPDIR", other.path()}, {"FIREBIRD_LOCK", other.path()}}},
        {"an admin's shell",
         {{"XDG_RUNTIME_DIR", other.file("xdg")}, {"FIREBIRD_LOCK", other.file("xdg")}}},
        {"a shell with its own lock directory", {{"ZEITSYNC_LOCK_DIR", other.path()}}},
    };
    for (const auto& o : others) {
        SCOPED_TRACE(o.who);
        const auto r = AsRoot({"-g"}, o.env);
        EXPECT_EQ(r.exitCode, 4) << r.output << r.errors;
        EXPECT_THAT(r.output, HasSubstr("Ein anderer Lauf arbeitet schon mit der Datenbank " +
                                        db_.path() + " (Sperre " + kLockDir + "/zeitsync-"));
    }
    service->Kill();
    service->Wait();

    // Free again: the cron run does its work.
    service_.clearReplies();
    const auto r = AsRoot({"-g"}, {{"TMPDIR", other.path()}});
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

}  // namespace
}  // namespace zs
