// The program among other local accounts, through the real executable: what another account
// can place in a shared directory must neither block nor redirect a run, and what a run leaves
// (its lock, its summary, the copy of a dry run) stays the account's own. Root locks in the
// machine's directory whatever its environment (MachineLock_test.cpp); the rules of the other
// lock directories are shown by nobody's runs, whose other account is root.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/CLocalIni.h"
#include "platform/files/RunLock.h"
#include "support/InstalledProgram.h"
#include "support/Json.h"
#include "support/OtherAccount.h"
#include "support/StandinService.h"
#include "support/TestDatabase.h"

namespace zs {
namespace {

namespace fs = std::filesystem;
using test::OtherAccount;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Env = std::map<std::string, std::string>;

unsigned Mode(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
}

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().string());
    return names;
}

class LocalAccounts : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = OtherAccount::Unavailable(); !why.empty())
            GTEST_SKIP() << why;
        chmod(program_.Directory().c_str(), 0755);
    }

    // The environment of a run that finds its lock directory by itself, with the shared
    // directory as its temporary one.
    Env Defaults(const Env& more = {}) const {
        Env env{{"ZEITSYNC_LOCK_DIR", ""},
                {"RUNTIME_DIRECTORY", ""},
                {"XDG_RUNTIME_DIR", ""},
                {"TMPDIR", tmp_.path()},
                {"FIREBIRD_LOCK", engine_.path()}};
        for (const auto& [name, value] : more)
            env[name] = value;
        return env;
    }

    test::ProcessResult Run(const Env& env, std::vector<std::string> more = {}) const {
        more.insert(more.end(), {"-fid", "17", "-pw", "geheim"});
        return program_.Run(more, env);
    }

    // A run of nobody, which locks where an account without the machine's directory does.
    test::ProcessResult RunAsOther(const Env& env, std::vector<std::string> more = {}) const {
        more.insert(more.end(), {"-fid", "17", "-pw", "geheim"});
        return OtherAccount::Run(program_.Executable(), more, env, program_.Directory());
    }

    // The lock file a run takes for this database in `dir`.
    std::string LockPath(const std::string& dir) const {
        TLocalIni ini(program_.Directory() + "/firmen.ini");
        ini.ReadConnectionInfo(1);
        return dir + "/" + fs::path(RunLock::PathFor(ini.DatabaseIdentity())).filename().string();
    }

    // nobody opens the database too.
    void ShareDatabase() const {
        chmod(data_.path().c_str(), 0755);
        chmod(db_.path().c_str(), 0666);
    }

    test::TempDir data_;
    test::TestDatabase db_{data_.path()};
    test::InstalledProgram program_{db_.path()};
    test::SharedDirectory tmp_;
    test::SharedDirectory engine_;
};

TEST_F(LocalAccounts, TheDefaultLockDirectoryIsTheAccountsOwn) {
    ShareDatabase();
    const auto r = RunAsOther(Defaults());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string dir = tmp_.file("zeitsync-65534");
    EXPECT_EQ(Mode(dir), 0700u);
    // The lock of the configured name and that of the file the engine reports.
    const auto files = Entries(dir);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(fs::exists(LockPath(dir)));
    for (const auto& file : files)
        EXPECT_EQ(Mode(file), 0600u) << file;
    // A third account can neither hold the lock nor put anything beside it.
    const auto third = [](const std::vector<std::string>& command) {
        std::vector<std::string> args{"--reuid=65533", "--regid=65533", "--clear-groups"};
        args.insert(args.end(), command.begin(), command.end());
        return test::RunProcess("/usr/bin/setpriv", args).exitCode;
    };
    EXPECT_NE(third({"/usr/bin/flock", "-n", LockPath(dir), "true"}), 0);
    EXPECT_NE(third({"/bin/sh", "-c", "ln -s /etc/passwd '" + dir + "/x'"}), 0);
    EXPECT_EQ(RunAsOther(Defaults()).exitCode, 0);
}

// Where the lock directory comes from: a service's runtime directory, the login's, else the
// temporary directory; ZEITSYNC_LOCK_DIR before all. A login directory that is not the
// account's own ("sudo -E") is passed over.
TEST_F(LocalAccounts, RuntimeDirectoriesComeBeforeTheTemporaryOne) {
    ShareDatabase();
    const test::TempDir runtime;
    const test::TempDir login;
    const test::TempDir chosen;
    const test::TempDir othersLogin;
    for (const auto* own : {&runtime, &login, &chosen})
        chown(own->path().c_str(), OtherAccount::kUid, OtherAccount::kUid);
    chmod(runtime.path().c_str(), 0755);
    const struct {
        Env env;
        std::string dir;
    } cases[] = {
        {{{"RUNTIME_DIRECTORY", runtime.path() + ":/elsewhere"}, {"XDG_RUNTIME_DIR", login.path()}},
         runtime.path()},
        {{{"XDG_RUNTIME_DIR", login.path()}}, login.path() + "/zeitsync"},
        {{{"XDG_RUNTIME_DIR", othersLogin.path()}}, tmp_.file("zeitsync-65534")},
        {{{"ZEITSYNC_LOCK_DIR", chosen.path()}, {"RUNTIME_DIRECTORY", runtime.path()}},
         chosen.path()},
    };
    for (const auto& c : cases) {
        const auto r = RunAsOther(Defaults(c.env));
        ASSERT_EQ(r.exitCode, 0) << c.dir << " " << r.output;
        EXPECT_TRUE(fs::exists(LockPath(c.dir))) << c.dir;
        EXPECT_EQ(Mode(c.dir), c.dir == runtime.path() ? 0755u : 0700u) << c.dir;
    }
    EXPECT_TRUE(Entries(othersLogin.path()).empty());
}

// The fallback name under the shared temporary directory is predictable: what another
// account put there first is refused, never used.
TEST_F(LocalAccounts, ALockDirectoryPlantedByAnotherAccountIsNeverUsed) {
    ShareDatabase();
    const std::string dir = tmp_.file("zeitsync-65534");
    const std::string elsewhere = tmp_.file("anderswo");
    const struct {
        std::string plant;
        bool byRoot;
        std::string line;
    } cases[] = {
        {"mkdir '" + dir + "'", true,
         "Exception: Das Sperrverzeichnis " + dir +
             " (temporäres Verzeichnis) gehört dem Konto root (uid 0), nicht diesem (nobody "
             "(uid 65534)); entfernen oder ZEITSYNC_LOCK_DIR setzen\r\n"},
        {"mkdir '" + elsewhere + "' && ln -s '" + elsewhere + "' '" + dir + "'", true,
         "Exception: Das Sperrverzeichnis " + dir +
             " (temporäres Verzeichnis) ist ein symbolischer Verweis; ihm wird nicht "
             "gefolgt\r\n"},
        {"mkdir -m 0755 '" + dir + "'", false,
         "Exception: Das Sperrverzeichnis " + dir +
             " (temporäres Verzeichnis) ist mit Modus 0755 anderen Konten offen; erwartet "
             "0700\r\n"},
    };
    for (const auto& c : cases) {
        const auto planted =
            c.byRoot ? test::RunProcess("/bin/sh", {"-c", c.plant}) : OtherAccount::Shell(c.plant);
        ASSERT_EQ(planted.exitCode, 0) << c.plant << planted.errors;
        const auto r = RunAsOther(Defaults());
        EXPECT_EQ(r.exitCode, 3) << c.plant;
        EXPECT_EQ(r.output, c.line) << c.plant;
        if (fs::exists(elsewhere)) {
            EXPECT_TRUE(Entries(elsewhere).empty());
        }
        fs::remove_all(dir);
        fs::remove_all(elsewhere);
    }
}

// ZEITSYNC_LOCK_DIR may name a directory that the accounts of one group share (here nobody's
// group, with root); there another account can hold a lock file or put a link in its place.
TEST_F(LocalAccounts, InASharedLockDirectoryAForeignHolderIsNamedAndNothingIsFollowed) {
    ShareDatabase();
    const test::TempDir shared;
    ASSERT_EQ(chown(shared.path().c_str(), 0, OtherAccount::kUid), 0);
    ASSERT_EQ(chmod(shared.path().c_str(), 0770), 0);
    const std::string lock = LockPath(shared.path());
    const Env env = Defaults({{"ZEITSYNC_LOCK_DIR", shared.path()}});

    // The process that took the lock holds it, or it took it for another that goes on holding
    // it.
    const struct {
        std::vector<std::string> command;
        std::string holder;
    } holders[] = {
        {{"/usr/bin/python3", "-c",
          "import fcntl, time\n"
          "f = open('" +
              lock +
              "', 'w')\n"
              "fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
              "print('gehalten', flush=True)\n"
              "time.sleep(60)\n"},
         "root (uid 0), PID "},
        {{"/bin/sh", "-c",
          ": >'" + lock + "'; exec 9<'" + lock + "'; flock -n 9 && echo gehalten && exec sleep 60"},
         "root (uid 0), dem die Sperrdatei gehört; dieser Lauf hat nichts getan\r\n"},
    };
    for (const auto& h : holders) {
        auto holder = std::make_unique<test::BackgroundProcess>(
            h.command.front(), std::vector<std::string>{h.command.begin() + 1, h.command.end()});
        ASSERT_TRUE(holder->WaitForOutput("gehalten", 10'000));
        const auto r = RunAsOther(env);
        EXPECT_EQ(r.exitCode, 4) << r.output;
        EXPECT_THAT(r.output, StartsWith("Die Sperre " + lock + " der Datenbank " + db_.path() +
                                         " hält ein Prozess eines anderen Kontos, " + h.holder));
        EXPECT_THAT(r.output, HasSubstr("; dieser Lauf hat nichts getan\r\n"));
        holder->Kill();
        holder->Wait();
        fs::remove(lock);
    }

    const std::string target = shared.file("angelegt");
    const struct {
        std::string plant;
        std::string line;
    } cases[] = {
        {"ln -s '" + target + "' '" + lock + "'",
         "Exception: Sperrdatei " + lock +
             " lässt sich nicht öffnen: ist ein symbolischer Verweis, dem nicht gefolgt "
             "wird\r\n"},
        {"mkfifo '" + lock + "'", "Exception: Sperrdatei " + lock +
                                      " lässt sich nicht öffnen: ist keine gewöhnliche Datei\r\n"},
        {"mkdir '" + lock + "'", "Exception: Sperrdatei " + lock +
                                     " lässt sich nicht öffnen: ist keine gewöhnliche Datei\r\n"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(test::RunProcess("/bin/sh", {"-c", c.plant}).exitCode, 0) << c.plant;
        const auto r = RunAsOther(env);
        EXPECT_EQ(r.exitCode, 3) << c.plant;
        EXPECT_EQ(r.output, c.line) << c.plant;
        EXPECT_FALSE(fs::exists(target)) << c.plant;
        fs::remove_all(lock);
    }
}

// A ZEITSYNC_LOCK_DIR that every account may write (as /tmp) or a link to one is refused:
// another account could take the lock first and keep every run out.
TEST_F(LocalAccounts, ALockDirectoryOthersMayWriteIsRefused) {
    ShareDatabase();
    const test::SharedDirectory open;
    const test::TempDir linkDir;
    chmod(linkDir.path().c_str(), 0755);
    const std::string link = linkDir.file("sperren");
    fs::create_directory_symlink(program_.Directory(), link);
    // Its owner may delete the locks in it whatever its mode: only root's or this account's.
    const test::TempDir others;
    ASSERT_EQ(chown(others.path().c_str(), 12345, OtherAccount::kUid), 0);
    ASSERT_EQ(chmod(others.path().c_str(), 0775), 0);
    const auto followed = [&](const std::string& spelling) {
        return "Exception: Das Sperrverzeichnis " + spelling +
               " (ZEITSYNC_LOCK_DIR) ist ein symbolischer Verweis; ihm wird nicht gefolgt\r\n";
    };
    const struct {
        std::string dir;
        std::string line;
    } cases[] = {
        {open.path(), "Exception: Das Sperrverzeichnis " + open.path() +
                          " (ZEITSYNC_LOCK_DIR) ist mit Modus 1777 anderen Konten offen; "
                          "erwartet 0775\r\n"},
        {link, followed(link)},
        {link + "/", followed(link + "/")},
        {link + "//.", followed(link + "//.")},
        {others.path(), "Exception: Das Sperrverzeichnis " + others.path() +
                            " (ZEITSYNC_LOCK_DIR) gehört dem Konto uid 12345, weder root "
                            "noch diesem (nobody (uid 65534)), und das könnte die Sperren löschen; "
                            "es root oder diesem Konto übergeben\r\n"},
    };
    for (const auto& c : cases) {
        const auto r = RunAsOther(Defaults({{"ZEITSYNC_LOCK_DIR", c.dir}}));
        EXPECT_EQ(r.exitCode, 3) << c.dir;
        EXPECT_EQ(r.output, c.line);
        EXPECT_TRUE(fs::is_empty(open.path()));
        EXPECT_TRUE(fs::is_empty(others.path()));
    }
}

// The state directory keeps what a download set aside: one that another account owns or may
// write, or a link, is refused before anything is fetched.
TEST_F(LocalAccounts, AStateDirectoryAnotherAccountCouldEmptyIsRefusedBeforeAnythingIsFetched) {
    const test::StandinService service;
    const test::TempDir base;
    const std::string dir = base.file("zustand");
    const std::string real = base.file("echt");
    fs::create_directory(real);
    const struct {
        std::function<void()> make;
        std::string problem;
    } cases[] = {
        {[&] { fs::create_directory(dir), chmod(dir.c_str(), 0777); },
         "ist mit Modus 0777 anderen Konten offen; erwartet 0755"},
        {[&] { fs::create_directory(dir), chown(dir.c_str(), OtherAccount::kUid, 0); },
         "gehört dem Konto nobody (uid 65534), nicht diesem (root (uid 0)); ein eigenes "
         "Verzeichnis in ZEITSYNC_STATE_DIR nennen"},
        {[&] { fs::create_directory_symlink(real, dir); },
         "ist ein symbolischer Verweis; ihm wird nicht gefolgt"},
    };
    for (const auto& c : cases) {
        c.make();
        Env env = Defaults(service.clientEnvironment());
        env["ZEITSYNC_STATE_DIR"] = dir;
        const auto r = Run(env, {"-g"});
        EXPECT_EQ(r.exitCode, 3) << r.output;
        EXPECT_EQ(r.output, "Exception: Das Zustandsverzeichnis " + dir + " (ZEITSYNC_STATE_DIR) " +
                                c.problem + "\r\n");
        fs::remove_all(dir);
    }
    EXPECT_TRUE(service.requests().empty());
}

// -check says of the state directory what the run says: both ask the one rule. What another
// account could empty is refused, however its path is spelled; what the run makes itself
// (missing levels on the way) is no fault.
TEST_F(LocalAccounts, CheckAndTheRunAgreeOnTheStateDirectory) {
    const test::StandinService service;
    const test::TempDir base;
    const std::string dir = base.file("zustand");
    const std::string real = base.file("echt");
    const std::string file = base.file("datei");
    fs::create_directory(real);
    test::WriteFile(file, "x");
    const auto made = [&](unsigned mode, unsigned owner = 0) {
        return [&, mode, owner] {
            fs::create_directory(dir);
            chown(dir.c_str(), owner, 0);
            chmod(dir.c_str(), mode);
            return dir;
        };
    };
    const struct {
        const char* what;
        std::function<std::string()> make;
        bool sound;
    } cases[] = {
        {"own, 0700", made(0700), true},
        {"own, 0755", made(0755), true},
        {"missing with its parents", [&] { return base.file("neu/lokal/zustand"); }, true},
        {"another account's", made(0700, OtherAccount::kUid), false},
        {"0770", made(0770), false},
        {"2770", made(02770), false},
        {"1777", made(01777), false},
        {"a link", [&] { return fs::create_directory_symlink(real, dir), dir; }, false},
        {"a link spelled with a slash",
         [&] { return fs::create_directory_symlink(real, dir), dir + "/"; }, false},
        {"a link spelled with /.",
         [&] { return fs::create_directory_symlink(real, dir), dir + "/."; }, false},
        {"a file", [&] { return file; }, false},
        {"below a file", [&] { return file + "/zustand"; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Env env = Defaults(service.clientEnvironment());
        env["ZEITSYNC_STATE_DIR"] = c.make();
        const auto check = Run(env, {"-check"});
        std::string line;
        std::istringstream lines(check.output);
        for (std::string l; std::getline(lines, l);)
            if (l.size() > 8 && l.compare(8, 19, "Zustandsverzeichnis") == 0)
                line = l.substr(0, l.size() - 1);  // without its '\r'

        const auto run = Run(env, {"-g"});
        EXPECT_EQ(run.exitCode, c.sound ? 0 : 3) << run.output;
        EXPECT_THAT(line, StartsWith(c.sound ? "OK      " : "FEHLER  ")) << check.output;
        if (!c.sound) {
            // The same reason in both, the run's as its error line.
            const std::string reason = line.substr(line.find(": ") + 2);
            EXPECT_EQ(run.output, "Exception: " + reason + "\r\n") << line;
        }
        fs::remove_all(dir);
        fs::remove_all(base.file("neu"));
    }
    EXPECT_TRUE(fs::is_empty(real));
}

// An account that owns its log but not the log's directory cannot rename the grown file: the
// run says so and appends to the file it has.
TEST_F(LocalAccounts, ALogThatCannotBeRenamedIsAppendedToWithAWarning) {
    const std::string log = program_.Directory() + "/zeitsync.log";
    const std::string before(100, 'a');
    test::WriteFile(log, before + "\n");
    ASSERT_EQ(chown(log.c_str(), OtherAccount::kUid, OtherAccount::kUid), 0);
    const auto r =
        OtherAccount::Run(program_.Executable(), {"-fid", "17", "-pw", "x", "--log", log},
                          Defaults({{"ZEITSYNC_LOG_MAX_BYTES", "10"}}), program_.Directory());
    const std::string warning = "Warnung: " + log + " kann nicht in " + log +
                                ".1 umbenannt werden: Permission denied; der Lauf schreibt weiter "
                                "an das Ende von " +
                                log;
    EXPECT_THAT(r.output, StartsWith(warning + "\r\n"));
    EXPECT_THAT(r.output, Not(HasSubstr("Protokolldatei")));
    EXPECT_FALSE(fs::exists(log + ".1"));
    const std::string now = test::ReadFile(log);
    EXPECT_THAT(now, StartsWith(before + "\n"));
    EXPECT_THAT(now, HasSubstr("  " + warning + "\n"));
}

// A default ACL on the directory: user rwx, group r-x, others nothing.
void SetDefaultAcl(const std::string& dir) {
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    const std::uint32_t version = 2;
    const Entry entries[] = {{0x01, 7, ~0u}, {0x04, 5, ~0u}, {0x20, 0, ~0u}};
    std::string value(reinterpret_cast<const char*>(&version), sizeof version);
    value.append(reinterpret_cast<const char*>(entries), sizeof entries);
    ASSERT_EQ(setxattr(dir.c_str(), "system.posix_acl_default", value.data(), value.size(), 0), 0);
}

TEST_F(LocalAccounts, TheSummaryIsWrittenAsANewPrivateFileAndNeverThroughALink) {
    const test::TempDir rootOnly;
    const std::string secret = rootOnly.file("geheim");
    test::WriteFile(secret, "nur root\n");
    chmod(secret.c_str(), 0600);
    const std::string summary = tmp_.file("lauf.json");
    // The temporary name the summary was written through, and the summary's own.
    ASSERT_EQ(OtherAccount::Shell("ln -s '" + secret + "' '" + summary + ".tmp' && ln -s '" +
                                  secret + "' '" + summary + "'")
                  .exitCode,
              0);
    const auto r = Run(Defaults(), {"-summary", summary});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(test::ReadFile(secret), "nur root\n");
    EXPECT_EQ(Mode(summary), 0600u);
    EXPECT_EQ(test::ReadJson(summary)["exitCode"].GetInt(), 0);
    EXPECT_TRUE(fs::is_symlink(summary + ".tmp"));
    EXPECT_EQ(Entries(tmp_.path()).size(), 2u);  // no temporary file left

    // A directory whose default ACL lets the group read new files says otherwise.
    const test::TempDir shared;
    SetDefaultAcl(shared.path());
    const std::string readable = shared.file("lauf.json");
    ASSERT_EQ(Run(Defaults(), {"-summary", readable}).exitCode, 0);
    EXPECT_EQ(Mode(readable), 0640u);
}

TEST_F(LocalAccounts, AnAccountThatMayNotOpenTheDatabaseIsToldSo) {
    const test::TempDir dataDir;
    chmod(dataDir.path().c_str(), 0755);
    const std::string file = dataDir.file("firma.fdb");
    fs::copy_file(db_.path(), file);
    chmod(file.c_str(), 0600);
    program_.WriteFirmenIni(test::EmbeddedFirmenIni(file));
    const test::TempDir rootOnly;
    const struct {
        std::string firebirdLock;
        std::string hint;
    } cases[] = {
        {tmp_.path(), "Hinweis: Das Konto nobody (uid 65534) darf die Datenbankdatei " + file +
                          " nicht lesen und schreiben: den Lauf unter dem Konto starten, dem sie "
                          "gehört, oder ihre Rechte ändern"},
        {rootOnly.path(),
         "Hinweis: Das Konto nobody (uid 65534) darf das Sperrverzeichnis der "
         "Firebird-Engine nicht benutzen (siehe Meldung): FIREBIRD_LOCK auf ein "
         "Verzeichnis setzen, das alle Konten teilen, die diese Datenbank öffnen"},
    };
    for (const auto& c : cases) {
        if (c.firebirdLock == rootOnly.path())
            chmod(file.c_str(), 0666);
        const auto r =
            OtherAccount::Run(program_.Executable(), {"-fid", "17", "-pw", "x"},
                              Defaults({{"FIREBIRD_LOCK", c.firebirdLock}}), program_.Directory());
        EXPECT_EQ(r.exitCode, 3) << r.output;
        const auto lines = test::LogMessages(r.output);
        ASSERT_EQ(lines.size(), 2u) << r.output;
        EXPECT_THAT(lines[0], StartsWith("EFirebirdError: "));
        EXPECT_EQ(lines[1], c.hint);
    }
    // -check says the same, not that the login was refused.
    chmod(file.c_str(), 0600);
    const test::StandinService service;
    const auto r = OtherAccount::Run(
        program_.Executable(), {"-check", "-fid", "17", "-pw", "geheim"},
        Defaults({{"FIREBIRD_LOCK", tmp_.path()}, {"ZEITSYNC_SERVICE_URL", service.baseUrl()}}),
        program_.Directory());
    EXPECT_THAT(r.output, HasSubstr("\r\nFEHLER  Datenbank " + file +
                                    " als Benutzer SYSDBA: EFirebirdError: "));
    EXPECT_THAT(r.output,
                HasSubstr(" (" + cases[0].hint.substr(std::string("Hinweis: ").size()) + ")\r\n"));
    EXPECT_THAT(r.output, Not(HasSubstr("Anmeldung")));
}

// The copy a dry run works on holds the firm's data: private while it lives, and removed by a
// later run once its run was killed, but never while its run lives, nor another account's.
TEST_F(LocalAccounts, TheDryRunCopyIsPrivateAndOutlivesItsRunOnlyUntilTheNextRun) {
    const test::TestDatabase other;
    program_.WriteFirmenIni(test::EmbeddedFirmenIni(db_.path(), 1) +
                            test::EmbeddedFirmenIni(other.path(), 2));
    test::StandinService service;
    service.setReplies({{.path = "getdata4.php", .holdMs = 60'000}});
    Env env = Defaults(service.clientEnvironment());
    ASSERT_EQ(OtherAccount::Shell("mkdir '" + tmp_.file("zeitsync-probelauf-fremd") + "'").exitCode,
              0);
    const auto copies = [&] {
        std::vector<std::string> found;
        for (const auto& path : Entries(tmp_.path()))
            if (path.find("zeitsync-probelauf-") != std::string::npos &&
                path.find("-fremd") == std::string::npos)
                found.push_back(path);
        return found;
    };

    auto dry = program_.Start({"-dry", "-g", "-z", "-v", "-fid", "17", "-pw", "geheim"}, env);
    ASSERT_TRUE(dry->WaitForOutput("Start GetData", 60'000));
    auto found = copies();
    ASSERT_EQ(found.size(), 1u);
    const std::string dir = found[0];
    EXPECT_EQ(Mode(dir), 0700u);
    const std::string copy = dir + "/" + fs::path(db_.path()).filename().string();
    EXPECT_EQ(Mode(copy), 0600u);

    // Another run while the dry run lives leaves its copy alone.
    EXPECT_EQ(Run(env, {"-fnr", "2"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(copy));

    dry->Kill();
    dry->Wait();
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_EQ(Run(env, {"-fnr", "2"}).exitCode, 0);
    EXPECT_TRUE(copies().empty());
    EXPECT_TRUE(fs::exists(tmp_.file("zeitsync-probelauf-fremd")));
}

}  // namespace
}  // namespace zs
