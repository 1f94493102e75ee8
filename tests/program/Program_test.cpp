/*
 * Runs the installed executable with chosen switches, environment and firmen.ini contents, and
 * checks its exit codes and exact output. Argument errors exit 1 for the firm id and 2 for the
 * password. A reachable embedded database gives a silent run with exit code 0. A database that
 * cannot be opened, or a missing firmen.ini or section, exits 3, while a refused server connection
 * exits 75. The connection number comes from -fnr, or from a registry file when -fnr:-1 is given,
 * and the real-server test runs only when ZEITSYNC_TEST_SERVER_DB is set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/InstalledProgram.h"
#include "support/TestDatabase.h"

namespace zs {
namespace {

using test::InstalledProgram;

// No database is needed, since every case fails before connecting; output lines end in CRLF and
// stderr stays empty. The firm id is checked before the password, so {"-pw","x"} still gets the
// fid error with exit 1.
TEST(Program, RefusesAMissingFirmIdOrPassword) {
    const InstalledProgram program;
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* output;
    } cases[] = {
        {{},
         1,
         "FirmenID (Parameter fid) fehlt\r\nHinweis: die Schalter nennt zeitsync --help\r\n"},
        {{"-pw", "x"}, 1, "FirmenID (Parameter fid) fehlt\r\n"},
        {{"-fid", "abc", "-pw", "x"},
         1,
         "FirmenID (Parameter fid) ungültig: \"abc\" ist keine ganze Zahl\r\n"},
        {{"-fid", "17"}, 2, "Passwort (Parameter pw) fehlt\r\n"},
        {{"-fid", "17", "-pw", "-v"},
         2,
         "Passwort (Parameter pw) ungültig: auf -pw folgt der Schalter \"-v\"; ein Passwort, "
         "das mit - oder / beginnt, als -pw:Passwort angeben\r\n"},
    };
    for (const auto& c : cases) {
        const auto r = program.Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.output, c.output);
        EXPECT_EQ(r.errors, "");
    }
}

TEST(Program, ProvesTheEmbeddedConnectionSilently) {
    const test::TestDatabase db;
    const InstalledProgram program(db.path());
    // -v only proves the connection; success means exit 0 and nothing on either stream.
    const auto r = program.Run({"-fid", "17", "-pw", "x", "-v"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.errors, "");
}

// The error line as the database gives it, and what is wrong on the line after.
TEST(Program, ReportsAnUnopenableDatabaseWithExitCode3) {
    const InstalledProgram program("/nonexistent/dir/firma.fdb");
    // Even with -s and -g the run stops at connecting, so exactly two log lines are expected: the
    // database's error naming the path, then a hint naming the DataBase setting.
    const auto r = program.Run({"-fid", "17", "-pw", "x", "-v", "-s", "-g"});
    EXPECT_EQ(r.exitCode, 3);
    const auto lines = test::LogMessages(r.output);
    ASSERT_EQ(lines.size(), 2u) << r.output;
    EXPECT_EQ(lines[0].rfind("EFirebirdError: ", 0), 0u) << r.output;
    EXPECT_NE(lines[0].find("/nonexistent/dir/firma.fdb"), std::string::npos) << r.output;
    EXPECT_EQ(lines[1],
              "Hinweis: Die Datenbankdatei /nonexistent/dir/firma.fdb gibt es nicht "
              "(DataBase in firmen.ini)");
}

TEST(Program, MissingFirmenIniOrSectionFailsAtConnect) {
    const test::TestDatabase db;
    const InstalledProgram program;
    // No firmen.ini has been written yet, so the run exits 3.
    auto r = program.Run({"-fid", "17", "-pw", "x"});
    EXPECT_EQ(r.exitCode, 3) << r.output;
    // With the ini holding only connection 1, -fnr 2 exits 3 and -fnr 1 connects.
    program.WriteFirmenIni(test::EmbeddedFirmenIni(db.path(), 1));
    r = program.Run({"-fid", "17", "-pw", "x", "-fnr", "2"});
    EXPECT_EQ(r.exitCode, 3) << r.output;
    r = program.Run({"-fid", "17", "-pw", "x", "-fnr", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(Program, RegistryChoosesTheConnectionWhenAskedTo) {
    const test::TestDatabase db;
    const InstalledProgram program;
    // The ini holds only connection 2, and the registry file says 2, so -fnr:-1 reads it and
    // connects.
    program.WriteFirmenIni(test::EmbeddedFirmenIni(db.path(), 2));
    const std::string registry = program.Directory() + "/config/Holvik/Orvex";
    std::filesystem::create_directories(registry);
    test::WriteFile(registry + "/ConnectionNr", "2\n");
    EXPECT_EQ(program.Run({"-fid", "1", "-pw", "x", "-fnr:-1"}).exitCode, 0);
    // Without -fnr the registry is not read: connection 1 has no section here.
    EXPECT_EQ(program.Run({"-fid", "1", "-pw", "x"}).exitCode, 3);
    // A non-numeric registry value ends the run with exit 3 and an ERegistryError line first.
    test::WriteFile(registry + "/ConnectionNr", "zwei\n");
    const auto r = program.Run({"-fid", "1", "-pw", "x", "-fnr:-1"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.output.rfind("ERegistryError: ", 0), 0u) << r.output;
}

TEST(Program, RefusedServerConnectionEndsWithTheErrorLine) {
    const InstalledProgram program;
    // Port 9 (discard) has no listener on this machine.
    program.WriteFirmenIni("[CONNECTION1]\r\nServer=127.0.0.1\r\nPort=9\r\nDataBase=/x.fdb\r\n");
    const auto r = program.Run({"-fid", "17", "-pw", "x"});
    // A server that is not up may be for the next run.
    EXPECT_EQ(r.exitCode, 75);
    EXPECT_EQ(r.output.rfind("EFirebirdError: ", 0), 0u) << r.output;
    EXPECT_EQ(r.output.find("tmrQebk4"), std::string::npos);
}

// ZEITSYNC_TEST_SERVER_DB is "host/port:path", as tools/firebird-server.sh start prints it.
TEST(Program, ConnectsToARealServerOnLocalhost) {
    const char* serverDb = std::getenv("ZEITSYNC_TEST_SERVER_DB");
    if (serverDb == nullptr)
        GTEST_SKIP() << "no local Firebird server (tools/firebird-server.sh)";
    const std::string address = serverDb;
    const std::size_t slash = address.find('/');
    const std::size_t colon = address.find(':');
    ASSERT_TRUE(slash != std::string::npos && colon != std::string::npos && slash < colon)
        << address;
    const InstalledProgram program;
    program.WriteFirmenIni("[CONNECTION1]\r\nServer=" + address.substr(0, slash) +
                           "\r\nPort=" + address.substr(slash + 1, colon - slash - 1) +
                           "\r\nDataBase=" + address.substr(colon + 1) + "\r\n");
    auto r = program.Run({"-fid", "17", "-pw", "x", "-v"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "");
    // A wrong ZEITSYNC_DB_PASSWORD is a login failure, not a passing outage, so the exit code is
    // 3.
    r = program.Run({"-fid", "17", "-pw", "x"}, {{"ZEITSYNC_DB_PASSWORD", "falsch"}});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.output.find("user name and password"), std::string::npos) << r.output;
    // A refused login names the user tried and the settings that change it, in the hint that
    // -check gives too.
    EXPECT_NE(
        r.output.find("\r\nHinweis: Die Anmeldung als Benutzer \"HOLVIK\" wurde abgewiesen: "
                      "eine andere mit ZEITSYNC_DB_USER und ZEITSYNC_DB_PASSWORD angeben\r\n"),
        std::string::npos)
        << r.output;
    // The unreachable service URL does not hide the database finding: -check still names the
    // refused user.
    const auto check = program.Run(
        {"-check", "-fid", "17", "-pw", "x"},
        {{"ZEITSYNC_DB_PASSWORD", "falsch"}, {"ZEITSYNC_SERVICE_URL", "https://127.0.0.1:9/"}});
    EXPECT_NE(check.output.find(" (Die Anmeldung als Benutzer \"HOLVIK\" wurde abgewiesen: "),
              std::string::npos)
        << check.output;
    // The wrong password itself must never appear in the run's output.
    EXPECT_EQ(r.output.find("falsch"), std::string::npos);
}

}  // namespace
}  // namespace zs
