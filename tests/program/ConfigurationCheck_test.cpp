// -check through the real executable: one line per check, exit code 0 only when all pass.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/InstalledProgram.h"
#include "support/StandinService.h"
#include "support/TestDatabase.h"

namespace zs {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::vector<std::string> Lines(const std::string& output) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = output.find("\r\n", start)) != std::string::npos;
         start = end + 2)
        lines.push_back(output.substr(start, end - start));
    return lines;
}

class ConfigurationCheck : public ::testing::Test {
  protected:
    test::ProcessResult Check(const std::string& password = "geheim",
                              std::vector<std::string> more = {}) const {
        std::vector<std::string> args{"-check", "-fid", "17", "-pw", password};
        args.insert(args.end(), more.begin(), more.end());
        return program_.Run(args, service_.clientEnvironment());
    }

    test::TestDatabase db_;
    test::InstalledProgram program_{db_.path()};
    test::StandinService service_;
};

TEST_F(ConfigurationCheck, AllChecksPassOnASoundSetUp) {
    db_.exec("INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'BDETOLANFA', '15');");
    const auto r = Check();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const auto lines = Lines(r.output);
    ASSERT_EQ(lines.size(), 10u) << r.output;
    EXPECT_EQ(lines[0], "OK      firmen.ini " + program_.Directory() +
                            "/firmen.ini, Abschnitt [CONNECTION1]: Datenbank " + db_.path() +
                            " (eingebettet)");
    EXPECT_EQ(lines[1],
              "OK      Laufsperre in " + program_.Directory() + " (ZEITSYNC_LOCK_DIR): frei");
    EXPECT_EQ(lines[2], "OK      Zustandsverzeichnis " + program_.StateDirectory() +
                            ": fehlt noch, der erste Abruf legt es an");
    EXPECT_EQ(lines[3], "INFO    Quarantäne " + program_.StateDirectory() +
                            "/quarantaene-17.jsonl: keine Elemente warten");
    EXPECT_EQ(lines[4], "OK      Datenbank geöffnet als Benutzer SYSDBA");
    EXPECT_EQ(lines[5], "OK      Tabellen und Spalten: alle 11 Tabellen vollständig");
    EXPECT_EQ(lines[6],
              "OK      Rechte: Benutzer SYSDBA darf lesen und schreiben, was ein Lauf braucht");
    EXPECT_EQ(lines[7],
              "OK      Einstellungen DEF_LOHN: BDETOLANFA=15 BDETOLENDE=0 BDEIMMERRUNDEN=0");
    EXPECT_EQ(lines[8], "INFO    abgewiesene Sätze in ZEITDAT: keine");
    EXPECT_EQ(lines[9], "OK      Dienst " + service_.baseUrl() +
                            ": Zertifikat geprüft, FirmenID 17 und Passwort angenommen, "
                            "0 Zeitensätze warten");
    // The check fetches only: nothing is deleted at the service.
    for (const auto& request : service_.requests())
        EXPECT_EQ(request.path, "/getdata4.php");
}

TEST_F(ConfigurationCheck, NamesWhatIsMissingInTheDatabase) {
    db_.exec(
        "ALTER TABLE ZEITDAT DROP FEHLER;\n"
        "ALTER TABLE SCHICHTEN DROP SCUEKENNZ;\n"
        "DROP TABLE LISTENINI;\n"
        "INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'BDETOLENDE', 'fünf');");
    const auto r = Check();
    EXPECT_EQ(r.exitCode, 3) << r.output;
    const auto lines = Lines(r.output);
    ASSERT_EQ(lines.size(), 11u) << r.output;
    EXPECT_EQ(lines[5],
              "FEHLER  Tabellen und Spalten: es fehlt ZEITDAT.FEHLER, SCHICHTEN.SCUEKENNZ, "
              "Tabelle LISTENINI");
    EXPECT_EQ(lines[6], "--      Rechte nicht geprüft: erst Tabellen und Spalten berichtigen");
    EXPECT_THAT(lines[7], StartsWith("FEHLER  Einstellungen DEF_LOHN (Tabelle INIFILE): "));
    EXPECT_THAT(lines[7], HasSubstr("BDETOLENDE"));
    EXPECT_THAT(lines[8], StartsWith("INFO    abgewiesene Sätze nicht gezählt: "));
    EXPECT_THAT(lines[9], StartsWith("OK      Dienst "));
    EXPECT_EQ(lines[10], "Exception: Die Prüfung der Einrichtung hat Fehler gefunden");
}

TEST_F(ConfigurationCheck, AWrongPasswordIsRefusedByTheService) {
    const auto r = Check("falsch");
    EXPECT_EQ(r.exitCode, 3) << r.output;
    const auto lines = Lines(r.output);
    ASSERT_EQ(lines.size(), 11u) << r.output;
    EXPECT_EQ(lines[9], "FEHLER  Dienst " + service_.baseUrl() +
                            ": FirmenID 17 oder Passwort abgelehnt (\"Passwortfehler\"; -fid, "
                            "-pw, ZEITSYNC_PASSWORD oder ZEITSYNC_PASSWORD_FILE)");
    EXPECT_THAT(r.output, Not(HasSubstr("falsch")));
}

TEST_F(ConfigurationCheck, AMissingSectionSkipsTheDatabaseChecks) {
    const auto r = Check("geheim", {"-fnr", "2"});
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_THAT(
        Lines(r.output),
        ElementsAre(StartsWith("FEHLER  firmen.ini: Exception: Der Abschnitt "
                               "[CONNECTION2] fehlt in "),
                    "OK      Laufsperre in " + program_.Directory() + " (ZEITSYNC_LOCK_DIR)",
                    StartsWith("OK      Zustandsverzeichnis "), StartsWith("INFO    Quarantäne "),
                    "--      Datenbank nicht geprüft: erst firmen.ini berichtigen",
                    "--      Tabellen und Spalten nicht geprüft: keine Datenbank",
                    "--      Rechte nicht geprüft: keine Datenbank",
                    "--      Einstellungen DEF_LOHN nicht geprüft: keine Datenbank",
                    "--      abgewiesene Sätze nicht gezählt: keine Datenbank",
                    StartsWith("OK      Dienst "),
                    "Exception: Die Prüfung der Einrichtung hat Fehler gefunden"));
}

TEST_F(ConfigurationCheck, AnUnreachableDatabaseNamesTheUserTried) {
    // Port 9 (discard) has no listener on this machine.
    program_.WriteFirmenIni("[CONNECTION1]\r\nServer=127.0.0.1\r\nPort=9\r\nDataBase=/x.fdb\r\n");
    const auto r = Check();
    EXPECT_EQ(r.exitCode, 3) << r.output;
    const auto lines = Lines(r.output);
    ASSERT_EQ(lines.size(), 11u) << r.output;
    EXPECT_THAT(lines[4], StartsWith("FEHLER  Datenbank /x.fdb als Benutzer HOLVIK: "
                                     "EFirebirdError: "));
    EXPECT_EQ(lines[5], "--      Tabellen und Spalten nicht geprüft: keine Datenbank");
}

TEST(ConfigurationCheckSwitches, CheckDoesNotRunTogetherWithAJob) {
    const test::InstalledProgram program;
    const auto r = program.Run({"-check", "-g", "-fid", "17", "-pw", "x"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.output,
              "Exception: -check prüft nur die Einrichtung; -s, -g und -z nicht zusammen mit "
              "-check angeben\r\n");
}

}  // namespace
}  // namespace zs
