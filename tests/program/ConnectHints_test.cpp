// What a run and -check say when the embedded database cannot be opened, through the real
// executable: the cause the system hides behind the engine's message (a directory on the way
// that the account may not enter, a file system the sandbox of a service makes read-only),
// and its fix.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/InstalledProgram.h"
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

class ConnectHints : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = OtherAccount::Unavailable(); !why.empty())
            GTEST_SKIP() << why;
        chmod(program_.Directory().c_str(), 0755);
        chmod(dataDir_.path().c_str(), 0755);
        fs::copy_file(db_.path(), file_);
        // Group-writable, as install.md asks: the permissions are not what keeps the run out.
        chmod(file_.c_str(), 0666);
        program_.WriteFirmenIni(test::EmbeddedFirmenIni(file_));
    }

    // The run's error line and hint, and -check's line about the database, which names the
    // same hint.
    void ExpectHint(const std::vector<std::string>& launcher, const std::string& hint) const {
        auto run = [&](std::vector<std::string> args) {
            args.insert(args.begin(), program_.Executable());
            args.insert(args.begin(), launcher.begin() + 1, launcher.end());
            return test::RunProcess(launcher.front(), args, env_, program_.Directory());
        };
        const auto r = run({"-g", "-fid", "17", "-pw", "geheim"});
        EXPECT_EQ(r.exitCode, 3) << r.output << r.errors;
        const auto lines = test::LogMessages(r.output);
        ASSERT_EQ(lines.size(), 2u) << r.output;
        EXPECT_THAT(lines[0], StartsWith("EFirebirdError: "));
        EXPECT_EQ(lines[1], "Hinweis: " + hint);
        const auto check = run({"-check", "-fid", "17", "-pw", "geheim"});
        EXPECT_EQ(check.exitCode, 3);
        EXPECT_THAT(check.output, HasSubstr("\r\nFEHLER  Datenbank " + file_ +
                                            " als Benutzer SYSDBA: EFirebirdError: "));
        EXPECT_THAT(check.output, HasSubstr(" (" + hint + ")\r\n"));
        EXPECT_THAT(check.output, Not(HasSubstr("gibt es nicht")));
    }

    test::TestDatabase db_;
    test::InstalledProgram program_;
    test::TempDir dataDir_;
    test::SharedDirectory tmp_;
    test::StandinService service_;
    std::string file_ = dataDir_.file("firma.fdb");
    // The run's lock directory and Firebird's lock directory are ones that every account may
    // use: only the database's directory is closed.
    Env env_ = [this] {
        Env env = service_.clientEnvironment();
        env.insert({{"ZEITSYNC_LOCK_DIR", ""},
                    {"RUNTIME_DIRECTORY", ""},
                    {"XDG_RUNTIME_DIR", ""},
                    {"XDG_CONFIG_HOME", tmp_.file("config")},
                    {"ZEITSYNC_STATE_DIR", tmp_.file("state")},
                    {"TMPDIR", tmp_.path()},
                    {"FIREBIRD_LOCK", tmp_.path()}});
        return env;
    }();
};

// The system reports a file behind a directory the account may not enter as one it cannot
// open, whether it exists or not: the directory and the group that opens it are named.
TEST_F(ConnectHints, ADirectoryTheAccountMayNotEnterIsNamedWithItsGroup) {
    const group* users = getgrnam("users");
    const gid_t gid = users != nullptr ? users->gr_gid : 100;
    const std::string groupName = users != nullptr ? "users" : "100";
    ASSERT_EQ(chown(dataDir_.path().c_str(), 0, gid), 0);
    chmod(dataDir_.path().c_str(), 0750);
    ExpectHint({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
               "Das Konto nobody (uid 65534) darf das Verzeichnis " + dataDir_.path() +
                   " auf dem Weg zur Datenbankdatei " + file_ +
                   " nicht betreten: das Konto in die Gruppe des Verzeichnisses aufnehmen "
                   "(adduser nobody " +
                   groupName +
                   "; die Gruppe braucht dort das Recht x) oder die Rechte des Verzeichnisses "
                   "ändern");
}

// A service's sandbox makes the file system read-only except where ReadWritePaths= opens it;
// a read-only bind mount in a namespace of the run's own shows the same to the program.
TEST_F(ConnectHints, AReadOnlyFileSystemIsNamedAndNotThePermissions) {
    const std::string dir = dataDir_.path();
    ExpectHint({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                "mount --bind '" + dir + "' '" + dir + "' && mount -o remount,bind,ro '" + dir +
                    "' && exec \"$0\" \"$@\""},
               "Die Datenbankdatei " + file_ +
                   " liegt für diesen Lauf auf einem nur lesbaren Dateisystem, nicht an ihren "
                   "Rechten: läuft das Programm als Dienst, ihm das Verzeichnis " +
                   dir +
                   " mit ReadWritePaths= in dem Drop-in freigeben, den beide Units lesen: "
                   "/etc/systemd/system/zeitsync.service.d/datenbank.conf, verlinkt aus "
                   "zeitsync-check.service.d (/usr/share/doc/zeitsync/install.md.gz)");
}

}  // namespace
}  // namespace zs
