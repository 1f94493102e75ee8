// The hints a run gives with its refusals, through the real executable: each names the place
// that is wrong where the admin of a service would look for it, and none leads astray.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/InstalledProgram.h"
#include "support/Process.h"
#include "support/StandinService.h"
#include "support/TestDatabase.h"

namespace zs {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

class Hints : public ::testing::Test {
  protected:
    test::TestDatabase db_;
    test::InstalledProgram program_{db_.path()};
    test::StandinService service_;
};

// systemd sets INVOCATION_ID for every unit; the units pass -fid ${FIRMEN_ID}, which is "-fid"
// alone when the settings file leaves FIRMEN_ID empty.
TEST_F(Hints, AFirmIdMissingInTheServiceNamesItsSettingsFile) {
    const std::string summary = program_.Directory() + "/lauf.json";
    const std::vector<std::string> unit = {"-s", "-g", "-z", "-fid", "-summary", summary};
    auto env = service_.clientEnvironment();
    env["INVOCATION_ID"] = "5e1f0c0ffee";
    const auto service = program_.Run(unit, env);
    EXPECT_EQ(service.exitCode, 1);
    EXPECT_THAT(test::LogMessages(service.output),
                ElementsAre("FirmenID (Parameter fid) fehlt",
                            "Hinweis: läuft zeitsync als Dienst (zeitsync.service, "
                            "zeitsync-check.service), FIRMEN_ID in " ZEITSYNC_CONFIG_DIR
                            "/zeitsync.env setzen"));
    const auto check = program_.Run({"-check", "-fid"}, env);
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_THAT(check.output, HasSubstr("/zeitsync.env setzen"));

    // From a shell the settings file is not what is wrong.
    env["INVOCATION_ID"] = "";
    const auto shell = program_.Run(unit, env);
    EXPECT_EQ(shell.exitCode, 1);
    EXPECT_THAT(test::LogMessages(shell.output), ElementsAre("FirmenID (Parameter fid) fehlt"));
}

// Nothing listens on port 1 of the loopback address.
TEST_F(Hints, AnUnreachableServiceNamesWhatToCheck) {
    auto env = service_.clientEnvironment();
    env["ZEITSYNC_SERVICE_URL"] = "https://127.0.0.1:1/";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-g"}, {"-s"}}) {
        auto withFirm = args;
        withFirm.insert(withFirm.end(), {"-fid", "17", "-pw", "geheim"});
        const auto r = program_.Run(withFirm, env);
        EXPECT_EQ(r.exitCode, 75) << r.output;
        const auto lines = test::LogMessages(r.output);
        ASSERT_EQ(lines.size(), 2u) << r.output;
        EXPECT_THAT(lines[0], StartsWith("ECurlError: "));
        EXPECT_EQ(lines[1],
                  "Hinweis: Der Dienst https://127.0.0.1:1/ war nicht zu erreichen oder "
                  "antwortete nicht: die Adresse (ZEITSYNC_SERVICE_URL), das Netz, die "
                  "Namensauflösung und einen Proxy prüfen; der nächste Lauf versucht es von "
                  "selbst erneut");
    }
}

// -wartend opens the database as a run does: a connection that firmen.ini does not have is
// named, not tried as a server on this machine.
TEST_F(Hints, WaitingChecksTheConnectionAsARunDoes) {
    const auto noSection = program_.Run({"-wartend", "-fid", "17", "-fnr", "2"});
    EXPECT_EQ(noSection.exitCode, 3);
    EXPECT_THAT(noSection.output, HasSubstr("Exception: Der Abschnitt [CONNECTION2] fehlt in "));
    EXPECT_THAT(noSection.output, Not(HasSubstr("network request")));

    std::filesystem::remove(program_.Directory() + "/firmen.ini");
    const auto noFile = program_.Run({"-wartend", "-fid", "17"});
    EXPECT_EQ(noFile.exitCode, 3);
    EXPECT_THAT(noFile.output, HasSubstr("Exception: Die Verbindungsdatei "));
    EXPECT_THAT(noFile.output, HasSubstr("/firmen.ini fehlt"));
    EXPECT_THAT(noFile.output, Not(HasSubstr("network request")));
}

// install.md's root:zeitsync 0640: the service reads the file through its group, so root's run
// from a shell must not be told to take that right away. The group is added to a private copy
// of /etc/group, seen by the run alone (a mount namespace of its own).
TEST_F(Hints, ThePasswordFileMayBeReadByTheServicesGroup) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, for a mount namespace";
    const test::TempDir etc;
    const std::string groups = etc.file("group");
    test::WriteFile(groups, test::ReadFile("/etc/group") + "zeitsync:x:64999:\n");
    const std::string file = program_.Directory() + "/passwort";
    test::WriteFile(file, "geheim\n");
    ASSERT_EQ(chown(file.c_str(), 0, 64999), 0);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    auto env = service_.clientEnvironment();
    env["ZEITSYNC_PASSWORD"] = "";
    env["ZEITSYNC_PASSWORD_FILE"] = file;
    env["XDG_CONFIG_HOME"] = program_.Directory() + "/config";
    env["ZEITSYNC_LOCK_DIR"] = program_.Directory();
    env["ZEITSYNC_STATE_DIR"] = program_.StateDirectory();
    const auto r = test::RunProcess("/usr/bin/unshare",
                                    {"--mount", "--propagation", "private", "/bin/sh", "-c",
                                     "mount --bind \"$0\" /etc/group && exec \"$@\"", groups,
                                     program_.Executable(), "-g", "-fid", "17"},
                                    env, program_.Directory());
    EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
    EXPECT_THAT(r.output, Not(HasSubstr("Warnung")));
    EXPECT_THAT(r.errors, IsEmpty());
}

}  // namespace
}  // namespace zs
