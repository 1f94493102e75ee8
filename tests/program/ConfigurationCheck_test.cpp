// -check through the real executable: one line per check, exit code 0 only when all pass.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/InstalledProgram.h"
#include "support/StandinService.h"
#include "support/TestDatabase.h"
#include "support/Workshop.h"

namespace zs {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Splits on "\r\n" only; text after the last CRLF is not returned, so "a\r\nb\r\nc" gives {"a",
// "b"}.
std::vector<std::string> Lines(const std::string& output) {
    std::vector<std::string> lines;
    // `end` is assigned inside the condition; `start = end + 2` steps over both characters of the
    // line end.
    for (std::size_t start = 0, end; (end = output.find("\r\n", start)) != std::string::npos;
         start = end + 2)
        lines.push_back(output.substr(start, end - start));
    return lines;
}

// The one line of a check that is about `subject` ("Laufsperre", "Dienst "): what follows
// the result column begins with it. Empty, with a failure, when there is none or more than one.
std::string LineOf(const std::string& output, const std::string& subject) {
    std::vector<std::string> found;
    for (const std::string& line : Lines(output))
        if (line.size() > 8 && line.compare(8, subject.size(), subject) == 0)
            found.push_back(line);
    // A missing or doubled line is recorded as a failure but the test goes on, and the caller's
    // comparison then meets an empty string.
    EXPECT_EQ(found.size(), 1u) << subject << " in\n" << output;
    return found.size() == 1 ? found[0] : std::string();
}

class ConfigurationCheck : public ::testing::Test {
  protected:
    // Arguments after the password in `more` come last, so a test can add switches such as -fnr.
    test::ProcessResult Check(const std::string& password = "geheim",
                              std::vector<std::string> more = {}) const {
        std::vector<std::string> args{"-check", "-fid", "17", "-pw", password};
        args.insert(args.end(), more.begin(), more.end());
        return program_.Run(args, service_.clientEnvironment());
    }

    // `db_` must be declared before `program_`, which reads its path while being built; members
    // are initialised in declaration order.
    test::TestDatabase db_;
    test::InstalledProgram program_{db_.path()};
    test::StandinService service_;
};

TEST_F(ConfigurationCheck, AllChecksPassOnASoundSetUp) {
    // The stored BDETOLANFA of 15 is what the settings line is expected to report.
    db_.exec("INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'BDETOLANFA', '15');");
    // Every byte of the database file is kept, so it can be compared after the check to show
    // nothing was written to it.
    const std::string before = test::ReadFile(db_.path());
    const auto r = Check();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Eleven lines, one for each check, and no exception line when all pass.
    EXPECT_EQ(Lines(r.output).size(), 11u) << r.output;
    EXPECT_EQ(LineOf(r.output, "firmen.ini"),
              "OK      firmen.ini " + program_.Directory() +
                  "/firmen.ini, Abschnitt [CONNECTION1]: Datenbank " + db_.path() +
                  " (eingebettet)");
    EXPECT_EQ(LineOf(r.output, "Laufsperre"),
              "OK      Laufsperre in " + program_.LockPlace() + ": frei");
    EXPECT_EQ(LineOf(r.output, "Zustandsverzeichnis"),
              "OK      Zustandsverzeichnis " + program_.StateDirectory() +
                  ": fehlt noch, der erste Abruf legt es an");
    EXPECT_EQ(LineOf(r.output, "Quarantäne"), "INFO    Quarantäne " + program_.StateDirectory() +
                                                  "/quarantaene-17.jsonl: keine Elemente warten");
    EXPECT_EQ(LineOf(r.output, "Datenbank"), "OK      Datenbank geöffnet als Benutzer SYSDBA");
    EXPECT_EQ(LineOf(r.output, "Tabellen"),
              "OK      Tabellen und Spalten: alle 11 Tabellen vollständig");
    EXPECT_EQ(LineOf(r.output, "Rechte"),
              "OK      Rechte: Benutzer SYSDBA darf lesen und schreiben, was ein Lauf braucht");
    EXPECT_EQ(LineOf(r.output, "Schreibprobe"),
              "OK      Schreibprobe: ZEITDAT nimmt eine Zeile an, wie ein Abruf sie schreibt "
              "(zurückgenommen)");
    EXPECT_EQ(LineOf(r.output, "Einstellungen"),
              "OK      Einstellungen DEF_LOHN: BDETOLANFA=15 BDETOLENDE=0 BDEIMMERRUNDEN=0");
    EXPECT_EQ(LineOf(r.output, "abgewiesene"), "INFO    abgewiesene Sätze in ZEITDAT: keine");
    EXPECT_EQ(LineOf(r.output, "Dienst"),
              "OK      Dienst " + service_.baseUrl() +
                  " direkt: Zertifikat geprüft, FirmenID 17 und Passwort "
                  "angenommen, 0 Zeitensätze warten");
    // The check fetches only: nothing is deleted at the service, and the embedded database,
    // opened in a private copy, keeps every byte.
    for (const auto& request : service_.requests())
        EXPECT_EQ(request.path, "/getdata4.php");
    EXPECT_TRUE(test::ReadFile(db_.path()) == before);
}

TEST_F(ConfigurationCheck, NamesWhatIsMissingInTheDatabase) {
    // Two columns and a table are removed and a setting is given a non-numeric value, so the
    // tables check and the settings check both fail.
    db_.exec(
        "ALTER TABLE ZEITDAT DROP FEHLER;\n"
        "ALTER TABLE SCHICHTEN DROP SCUEKENNZ;\n"
        "DROP TABLE LISTENINI;\n"
        "INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'BDETOLENDE', 'fünf');");
    const auto r = Check();
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_EQ(LineOf(r.output, "Tabellen"),
              "FEHLER  Tabellen und Spalten: es fehlt ZEITDAT.FEHLER, SCHICHTEN.SCUEKENNZ, "
              "Tabelle LISTENINI");
    // Rights are only checked once tables and columns are complete.
    EXPECT_EQ(LineOf(r.output, "Rechte"),
              "--      Rechte nicht geprüft: erst Tabellen und Spalten berichtigen");
    const std::string settings = LineOf(r.output, "Einstellungen");
    EXPECT_THAT(settings, StartsWith("FEHLER  Einstellungen DEF_LOHN (Tabelle INIFILE): "));
    EXPECT_THAT(settings, HasSubstr("BDETOLENDE"));
    EXPECT_THAT(LineOf(r.output, "abgewiesene"),
                StartsWith("INFO    abgewiesene Sätze nicht gezählt: "));
    EXPECT_THAT(LineOf(r.output, "Dienst"), StartsWith("OK      "));
    // On failure the last line is the exception, and it is counted among the eleven.
    EXPECT_EQ(Lines(r.output).back(), "Exception: Die Prüfung der Einrichtung hat Fehler gefunden");
    EXPECT_EQ(Lines(r.output).size(), 11u) << r.output;
}

// A rule of the database that every row a download writes meets (a column the suite added
// NOT NULL without a default, a check, a trigger that refuses) is no right and no column the
// statements name: only a real row, written and rolled back, shows it. The line names the rule,
// and nothing of the row stays.
TEST_F(ConfigurationCheck, AWriteProbeRowShowsARuleEveryRowOfADownloadMeets) {
    // Loaded once before the cases; the final check at the end expects exit code 0 on this state.
    db_.exec(test::kOneEmployeeWorkshop);
    const struct {
        const char* what;
        const char* add;
        const char* drop;
        const char* rule;
    } cases[] = {
        {"not null without default", "ALTER TABLE ZEITDAT ADD ERFASST TIMESTAMP NOT NULL;\n",
         "ALTER TABLE ZEITDAT DROP ERFASST;\n", "\"ZEITDAT\".\"ERFASST\""},
        {"check",
         "ALTER TABLE ZEITDAT ADD CONSTRAINT CHK_TAETIGKEIT CHECK (TANUMM STARTING WITH 'X');\n",
         "ALTER TABLE ZEITDAT DROP CONSTRAINT CHK_TAETIGKEIT;\n", "CHK_TAETIGKEIT"},
        {"trigger",
         "CREATE EXCEPTION E_GESPERRT 'Zeiten sind gesperrt';\n"
         "CREATE TRIGGER T_SPERRE FOR ZEITDAT BEFORE INSERT AS BEGIN EXCEPTION E_GESPERRT; "
         "END;\n",
         "DROP TRIGGER T_SPERRE;\nDROP EXCEPTION E_GESPERRT;\n", "E_GESPERRT"},
    };
    // Each case adds its rule, checks and drops it again, so the next case meets only its own
    // rule.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db_.exec(c.add);
        const auto r = Check();
        EXPECT_EQ(r.exitCode, 3) << r.output;
        // The rights check still passes: none of these rules is a right, and only the probe row
        // shows them.
        EXPECT_EQ(LineOf(r.output, "Rechte"),
                  "OK      Rechte: Benutzer SYSDBA darf lesen und schreiben, was ein Lauf braucht");
        const std::string line = LineOf(r.output, "Schreibprobe");
        EXPECT_THAT(line, StartsWith("FEHLER  Schreibprobe: ZEITDAT weist eine Zeile ab, wie ein "
                                     "Abruf sie schreibt (MINUMM E1, TANUMM WART, heute "
                                     "07:00-07:30): EFirebirdError: "));
        // The error text must name the rule that refused the row, such as the constraint or
        // exception name.
        EXPECT_THAT(line, HasSubstr(c.rule));
        db_.exec(c.drop);
    }
    // The probe row was rolled back in each case, so ZEITDAT is empty again.
    EXPECT_EQ(db_.value("select count(*) from ZEITDAT"), "0");
    EXPECT_EQ(Check().exitCode, 0);
}

// The same reply the run gets for a wrong firm id or password, and the same hint.
TEST_F(ConfigurationCheck, AWrongPasswordIsRefusedByTheService) {
    const auto r = Check("falsch");
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_EQ(LineOf(r.output, "Dienst"),
              "FEHLER  Dienst " + service_.baseUrl() +
                  ": Passwortfehler (Der Dienst kennt FirmenID 17 mit diesem Passwort nicht: "
                  "FirmenID mit -fid, Passwort mit -pw, ZEITSYNC_PASSWORD oder "
                  "ZEITSYNC_PASSWORD_FILE angeben)");
    // The password given on the command line must not show up anywhere in the output.
    EXPECT_THAT(r.output, Not(HasSubstr("falsch")));
}

// The run reads the time-data reply as a JSON document unless it is exactly the line the
// service sends for a wrong password: a variant of that line is a malformed reply to -check
// as well, never a refused password.
TEST_F(ConfigurationCheck, JudgesTheTimeDataReplyAsTheRunDoes) {
    // The line ends in "\r\n" and so is not exactly the wrong-password line; the check must treat
    // it as malformed JSON.
    service_.setReplies({{.path = "getdata4.php", .body = "Passwortfehler\r\n"}});
    const auto check = Check();
    EXPECT_EQ(check.exitCode, 3) << check.output;
    const std::string line = LineOf(check.output, "Dienst");
    EXPECT_THAT(line, StartsWith("FEHLER  Dienst " + service_.baseUrl() + ": EJsonError: "));
    // The same reply is set again before the run, so the run meets what the check met.
    service_.setReplies({{.path = "getdata4.php", .body = "Passwortfehler\r\n"}});
    const auto run =
        program_.Run({"-g", "-fid", "17", "-pw", "geheim"}, service_.clientEnvironment());
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_THAT(run.output, StartsWith("EJsonError: ")) << run.output;
}

TEST_F(ConfigurationCheck, AMissingSectionSkipsTheDatabaseChecks) {
    // "-fnr 2" asks for section [CONNECTION2], which the written firmen.ini does not have.
    const auto r = Check("geheim", {"-fnr", "2"});
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_THAT(LineOf(r.output, "firmen.ini"),
                StartsWith("FEHLER  firmen.ini: Exception: Der Abschnitt [CONNECTION2] fehlt in "));
    // Without a database the lock line names only its place and has no ": frei" status.
    EXPECT_EQ(LineOf(r.output, "Laufsperre"), "OK      Laufsperre in " + program_.LockPlace());
    EXPECT_THAT(LineOf(r.output, "Zustandsverzeichnis"), StartsWith("OK      "));
    EXPECT_THAT(LineOf(r.output, "Quarantäne"), StartsWith("INFO    "));
    EXPECT_EQ(LineOf(r.output, "Datenbank"),
              "--      Datenbank nicht geprüft: erst firmen.ini berichtigen");
    EXPECT_EQ(LineOf(r.output, "Tabellen"),
              "--      Tabellen und Spalten nicht geprüft: keine Datenbank");
    EXPECT_EQ(LineOf(r.output, "Rechte"), "--      Rechte nicht geprüft: keine Datenbank");
    EXPECT_EQ(LineOf(r.output, "Einstellungen"),
              "--      Einstellungen DEF_LOHN nicht geprüft: keine Datenbank");
    EXPECT_EQ(LineOf(r.output, "abgewiesene"),
              "--      abgewiesene Sätze nicht gezählt: keine Datenbank");
    // The service check does not depend on the database and still runs.
    EXPECT_THAT(LineOf(r.output, "Dienst"), StartsWith("OK      "));
    EXPECT_EQ(Lines(r.output).size(), 11u) << r.output;
}

TEST_F(ConfigurationCheck, AnUnreachableDatabaseNamesTheUserTried) {
    // Port 9 (discard) has no listener on this machine.
    program_.WriteFirmenIni("[CONNECTION1]\r\nServer=127.0.0.1\r\nPort=9\r\nDataBase=/x.fdb\r\n");
    const auto r = Check();
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_THAT(LineOf(r.output, "Datenbank"),
                StartsWith("FEHLER  Datenbank /x.fdb als Benutzer HOLVIK: EFirebirdError: "));
    EXPECT_EQ(LineOf(r.output, "Tabellen"),
              "--      Tabellen und Spalten nicht geprüft: keine Datenbank");
}

TEST(ConfigurationCheckSwitches, CheckDoesNotRunTogetherWithAJob) {
    const test::InstalledProgram program;
    // -check together with a job switch is refused before any check runs.
    const auto r = program.Run({"-check", "-g", "-fid", "17", "-pw", "x"});
    EXPECT_EQ(r.exitCode, 3);
    // The whole output is this single CRLF-terminated line.
    EXPECT_EQ(r.output,
              "Exception: -check prüft nur die Einrichtung; -s, -g und -z nicht zusammen mit "
              "-check angeben\r\n");
}

}  // namespace
}  // namespace zs
