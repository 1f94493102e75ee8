// Monitoring that does not go quiet, through the real executable and the shipped examples:
// the summary keeps showing refused records until they are cleared, the alert script reports
// what needs somebody without repeating itself all day, and the cron line hands it the run's
// exit code.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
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
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Env = std::map<std::string, std::string>;

const std::string kExamples = std::string(ZEITSYNC_SOURCE_DIR) + "/examples";

// E1 is booked; M9 has no duty roster and is refused ZEIT(2).
constexpr const char* kScenario =
    R"({"zeiten":[)"
    R"({"ANFANG":"2026-12-07 08:00:00","ENDE":"2026-12-07 10:00:00","MINUMM":"E1",)"
    R"("TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":null,"KENNZEICHEN":null},)"
    R"({"ANFANG":"2026-12-07 08:00:00","ENDE":"2026-12-07 09:00:00","MINUMM":"M9",)"
    R"("TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":null,"KENNZEICHEN":null}],)"
    R"("mitzeiten":[]})";

std::vector<std::string> Lines(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(output.substr(start, end - start));
    return lines;
}

class Monitoring : public ::testing::Test {
  protected:
    void SetUp() override { db_.exec(test::kOneEmployeeWorkshop); }

    test::ProcessResult Run(const std::vector<std::string>& job, Env env = {}) const {
        std::vector<std::string> args = job;
        args.insert(args.end(), {"-fid", "17", "-pw", "geheim", "-summary", summary_});
        for (const auto& [name, value] : service_.clientEnvironment())
            env.emplace(name, value);
        return program_.Run(args, env);
    }

    rapidjson::Document Summary() const {
        rapidjson::Document document;
        document.Parse(test::ReadFile(summary_).c_str());
        EXPECT_FALSE(document.HasParseError()) << test::ReadFile(summary_);
        return document;
    }

    // counts.refusalsWaiting as "ZEIT(1)=0 ... ZEIT(5)=0", or "null".
    std::string Waiting() const {
        const auto document = Summary();
        const auto& waiting = document["counts"]["refusalsWaiting"];
        if (waiting.IsNull())
            return "null";
        std::string text;
        for (auto m = waiting.MemberBegin(); m != waiting.MemberEnd(); ++m)
            text += std::string(text.empty() ? "" : " ") + m->name.GetString() + "=" +
                    std::to_string(m->value.GetUint64());
        return text;
    }

    test::ProcessResult Alert(std::vector<std::string> args = {}) const {
        args.push_back(summary_);
        return test::RunProcess(kExamples + "/zeitsync-alert", args);
    }

    test::TestDatabase db_;
    test::InstalledProgram program_{db_.path()};
    test::StandinService service_{test::StandinOptions{.scenario = kScenario}};
    std::string summary_ = program_.Directory() + "/summary.json";
};

// A refusal stays in the summary of every later run until somebody clears it; the alert
// reports it with the run that refused it, and the waiting ones once a day.
TEST_F(Monitoring, RefusalsWaitShowInEverySummaryUntilCleared) {
    ASSERT_EQ(Run({"-g", "-z"}).exitCode, 0);
    EXPECT_EQ(Summary()["counts"]["recordsRefused"].GetUint64(), 1u);
    EXPECT_EQ(Waiting(), "ZEIT(1)=0 ZEIT(2)=1 ZEIT(3)=0 ZEIT(4)=0 ZEIT(5)=0");
    auto alert = Alert();
    EXPECT_EQ(alert.exitCode, 1);
    EXPECT_THAT(Lines(alert.output),
                ElementsAre(HasSubstr(": 1 Zeitsatz abgewiesen (ZEIT(2): 1)"),
                            StartsWith("zeitsync: 1 abgewiesener Zeitsatz wartet in ZEITDAT "
                                       "(ZEIT(2): 1); finden mit: ")));

    // Nothing new: the refusal still waits, and is not reported again the same day.
    ASSERT_EQ(Run({"-g", "-z"}).exitCode, 0);
    EXPECT_EQ(Summary()["counts"]["recordsRefused"].GetUint64(), 0u);
    EXPECT_EQ(Waiting(), "ZEIT(1)=0 ZEIT(2)=1 ZEIT(3)=0 ZEIT(4)=0 ZEIT(5)=0");
    alert = Alert();
    EXPECT_EQ(alert.exitCode, 0) << alert.output;

    // Counted after a run that failed at the service too, and after one without -g.
    service_.setReplies({{.path = "getdata4.php", .status = 500}});
    EXPECT_EQ(Run({"-g", "-z"}).exitCode, 75);
    EXPECT_EQ(Waiting(), "ZEIT(1)=0 ZEIT(2)=1 ZEIT(3)=0 ZEIT(4)=0 ZEIT(5)=0");
    service_.clearReplies();
    ASSERT_EQ(Run({}).exitCode, 0);
    EXPECT_EQ(Waiting(), "ZEIT(1)=0 ZEIT(2)=1 ZEIT(3)=0 ZEIT(4)=0 ZEIT(5)=0");

    // And after a run that reached the database and failed on it.
    // (An autonomous transaction of a trigger waits for a row the download has just written.)
    db_.exec(
        "CREATE TRIGGER FAULT_AT FOR ZEITDAT BEFORE INSERT OR UPDATE AS BEGIN IF (NEW.MINUMM = "
        "'M9') THEN IN AUTONOMOUS TRANSACTION DO UPDATE ZEITDAT SET BEMERKUNG = 'x' WHERE "
        "MINUMM = 'E1'; END;\n"
        "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM) "
        "VALUES ('E1', '2026-12-07', 8.0, 10.0, 'WART');\n");
    const test::StandinService again{test::StandinOptions{.scenario = kScenario}};
    const auto failed = Run({"-g", "-z"}, again.clientEnvironment());
    EXPECT_EQ(failed.exitCode, 75);
    EXPECT_THAT(failed.output, StartsWith("EFirebirdError: ")) << failed.output;
    EXPECT_EQ(Waiting(), "ZEIT(1)=0 ZEIT(2)=1 ZEIT(3)=0 ZEIT(4)=0 ZEIT(5)=0");
    db_.exec("DROP TRIGGER FAULT_AT;\nDELETE FROM ZEITDAT WHERE MINUMM = 'E1';\n");

    db_.exec("DELETE FROM ZEITDAT WHERE FEHLER = 'ZEIT(2)';");
    ASSERT_EQ(Run({"-g", "-z"}).exitCode, 0);
    EXPECT_EQ(Waiting(), "ZEIT(1)=0 ZEIT(2)=0 ZEIT(3)=0 ZEIT(4)=0 ZEIT(5)=0");

    // A run that never reached the database cannot tell.
    program_.WriteFirmenIni(test::EmbeddedFirmenIni("/nonexistent/firma.fdb"));
    EXPECT_EQ(Run({"-g"}).exitCode, 3);
    EXPECT_EQ(Waiting(), "null");
}

TEST_F(Monitoring, CheckTellsWhatWaitsAndWhetherTheLockCanBeTaken) {
    ASSERT_EQ(Run({"-g", "-z"}).exitCode, 0);
    auto r = program_.Run({"-check", "-fid", "17", "-pw", "geheim"}, service_.clientEnvironment());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("\r\nINFO    abgewiesene Sätze in ZEITDAT: ZEIT(2) 1 (warten, "
                                    "bis FEHLER geleert ist)\r\n"));

    // A lock directory that fails every run (root's: the machine's, open to every account;
    // another account's: its ZEITSYNC_LOCK_DIR that is not there); the check says so.
    auto env = service_.clientEnvironment();
    std::string fault = "ZEITSYNC_LOCK_DIR " + program_.Directory() +
                        "/fehlt ist kein Verzeichnis: No such file or directory";
    if (geteuid() == 0) {
        std::filesystem::create_directory("/run/zeitsync");
        chmod("/run/zeitsync", 0777);
        fault =
            "Das Sperrverzeichnis /run/zeitsync (Sperrverzeichnis des Rechners) ist mit "
            "Modus 0777 anderen Konten offen; erwartet 0775";
    } else {
        env["ZEITSYNC_LOCK_DIR"] = program_.Directory() + "/fehlt";
    }
    r = program_.Run({"-check", "-fid", "17", "-pw", "geheim"}, env);
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_THAT(r.output, HasSubstr("\r\nFEHLER  Laufsperre: Exception: " + fault + "\r\n"));
    EXPECT_EQ(program_.Run({"-fid", "17", "-pw", "geheim"}, env).exitCode, 3);
    std::filesystem::remove_all("/run/zeitsync");
}

// An outage through the program and the alert, as the service runs them: the run ends with
// exit code 75, which the unit counts as a success, and the alert stays quiet; when the next run
// fails too, the alert reports it (and fails the unit); a run that gets through ends the count.
TEST_F(Monitoring, AnOutageEndsWithItsOwnCodeAndIsReportedWhenItLasts) {
    const Env down{{"ZEITSYNC_SERVICE_URL", "https://127.0.0.1:1/"}};
    const auto first = Run({"-g", "-z"}, down);
    EXPECT_EQ(first.exitCode, 75) << first.output;
    EXPECT_TRUE(Summary()["failure"]["temporary"].GetBool());
    const auto quiet = Alert({"-exit", "75"});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.output << quiet.errors;
    EXPECT_EQ(quiet.output, "");

    const auto second = Run({"-g", "-z"}, down);
    EXPECT_EQ(second.exitCode, 75) << second.output;
    const auto loud = Alert({"-exit", "75"});
    EXPECT_EQ(loud.exitCode, 1);
    EXPECT_THAT(loud.output, HasSubstr(" gescheitert (Exit-Code 75): ECurlError: "));
    EXPECT_THAT(loud.output, HasSubstr("(vorübergehend, scheitert seit "));

    // The run's refused record is reported once; the outage count starts again.
    ASSERT_EQ(Run({"-g", "-z"}).exitCode, 0);
    Alert({"-exit", "0"});
    const auto again = Run({"-g", "-z"}, down);
    EXPECT_EQ(again.exitCode, 75);
    EXPECT_EQ(Alert({"-exit", "75"}).exitCode, 0);
}

// The alert script on summaries of the shapes the program writes, one after the other as a
// schedule would produce them: what it reports, and what it keeps quiet about.
TEST_F(Monitoring, TheAlertReportsWhatNeedsSomebodyAndDoesNotRepeatItselfAllDay) {
    const auto summary = [](const std::string& start, int exitCode, const std::string& counts,
                            bool dryRun = false, const std::string& more = "") {
        return R"({"start":")" + start + R"(","dryRun":)" + (dryRun ? "true" : "false") + more +
               R"(,"exitCode":)" + std::to_string(exitCode) + R"(,"error":)" +
               (exitCode == 0   ? std::string("null")
                : exitCode == 4 ? std::string(R"("Ein anderer Lauf arbeitet schon")")
                                : std::string(R"("EFirebirdError: weg")")) +
               R"(,"counts":{)" + counts + "}}";
    };
    const std::string none = R"j("recordsRefused":0,"refusalsWaiting":{"ZEIT(2)":0})j";
    const std::string waiting =
        R"j("recordsRefused":0,"refusalsWaiting":{"ZEIT(2)":1,"ZEIT(3)":2})j";
    const std::string temporary = R"(,"failure":{"temporary":true})";
    const struct {
        std::string summary;
        std::vector<std::string> args;
        std::string report;  // empty: quiet, exit code 0
    } steps[] = {
        {summary("2026-12-07T06:00:00Z", 0, none), {}, ""},
        {summary("2026-12-07T06:15:00Z", 3, none),
         {},
         "zeitsync-Lauf 2026-12-07T06:15:00Z gescheitert (Exit-Code 3): EFirebirdError: weg"},
        {summary("2026-12-07T06:30:00Z", 0,
                 R"j("recordsRefused":2,"refusedByCode":{"ZEIT(1)":0,"ZEIT(3)":2})j"),
         {},
         "zeitsync-Lauf 2026-12-07T06:30:00Z: 2 Zeitsätze abgewiesen (ZEIT(3): 2)"},
        {summary("2026-12-07T06:35:00Z", 0, R"j("recordsRefused":2,"refusedByCode":{"ZEIT(3)":2})j",
                 true),
         {},
         ""},
        {summary("2026-12-07T06:40:00Z", 0, R"("recordsQuarantined":3)", false,
                 R"(,"quarantineFile":"/var/lib/zeitsync/quarantaene-17.jsonl")"),
         {},
         "zeitsync-Lauf 2026-12-07T06:40:00Z: 3 Zeitsätze in Quarantäne "
         "(/var/lib/zeitsync/quarantaene-17.jsonl)"},
        {summary("2026-12-07T06:45:00Z", 0, R"("recordsReplaced":1)"),
         {},
         "zeitsync-Lauf 2026-12-07T06:45:00Z: 1 ZEITDAT-Zeile durch eine spätere Lieferung "
         "ersetzt; die alten Werte warten in der Quarantäne (zeitsync -wartend)"},
        // Elements waiting in the quarantine file: once a day, as refusals.
        {summary("2026-12-07T06:50:00Z", 0, R"("quarantineWaiting":2)", false,
                 R"(,"switches":{"fid":17})"),
         {},
         "zeitsync: 2 Elemente warten in der Quarantäne; auflisten mit: zeitsync -wartend -fid 17"},
        {summary("2026-12-07T06:55:00Z", 0, R"("quarantineWaiting":2)"), {}, ""},
        // Waiting refusals: once a day, and again after they were cleared and came back.
        {summary("2026-12-07T07:00:00Z", 0, waiting),
         {},
         "zeitsync: 3 abgewiesene Zeitsätze warten in ZEITDAT (ZEIT(2): 1, ZEIT(3): 2); finden "
         "mit: select * from ZEITDAT where FEHLER is not null"},
        {summary("2026-12-07T19:00:00Z", 0, waiting), {}, ""},
        {summary("2026-12-08T06:00:00Z", 0, waiting),
         {},
         "zeitsync: 3 abgewiesene Zeitsätze warten in ZEITDAT (ZEIT(2): 1, ZEIT(3): 2); finden "
         "mit: select * from ZEITDAT where FEHLER is not null"},
        {summary("2026-12-08T07:00:00Z", 0, none), {}, ""},
        {summary("2026-12-08T08:00:00Z", 0, waiting),
         {},
         "zeitsync: 3 abgewiesene Zeitsätze warten in ZEITDAT (ZEIT(2): 1, ZEIT(3): 2); finden "
         "mit: select * from ZEITDAT where FEHLER is not null"},
        // Skipped runs: quiet while another run works, loud once it has held the database for
        // an hour; a run that got through ends the count.
        {summary("2026-12-08T09:00:00Z", 4, none), {"-exit", "4"}, ""},
        {summary("2026-12-08T09:45:00Z", 4, none), {"-exit", "4"}, ""},
        {summary("2026-12-08T10:00:00Z", 4, none),
         {"-exit", "4"},
         "zeitsync: seit 2026-12-08T09:00:00Z endet jeder Lauf mit Exit-Code 4, ein anderer Lauf "
         "hält die Datenbank (hängt er?): Ein anderer Lauf arbeitet schon"},
        {summary("2026-12-08T10:15:00Z", 0, none), {"-exit", "0"}, ""},
        {summary("2026-12-08T11:00:00Z", 4, none), {"-exit", "4"}, ""},
        // A failure that may pass by itself is reported when the next run fails too; one that
        // needs a person at once.
        {summary("2026-12-08T11:05:00Z", 75, none, false, temporary), {"-exit", "75"}, ""},
        {summary("2026-12-08T11:10:00Z", 75, none, false, temporary),
         {"-exit", "75"},
         "zeitsync-Lauf 2026-12-08T11:10:00Z gescheitert (Exit-Code 75): EFirebirdError: weg "
         "(vorübergehend, scheitert seit 2026-12-08T11:05:00Z)"},
        {summary("2026-12-08T11:11:00Z", 0, none), {}, ""},
        {summary("2026-12-08T11:12:00Z", 143, none, false, temporary), {}, ""},
        {summary("2026-12-08T11:13:00Z", 3, none, false, R"(,"failure":{"temporary":false})"),
         {},
         "zeitsync-Lauf 2026-12-08T11:13:00Z gescheitert (Exit-Code 3): EFirebirdError: weg"},
        // A run killed before it could write leaves the previous summary behind.
        {summary("2026-12-08T11:15:00Z", 0, none),
         {"-exit", "137"},
         "zeitsync-Lauf endete mit Exit-Code 137 (124: von timeout beendet, 137: getötet); letzte "
         "Zusammenfassung: Lauf 2026-12-08T11:15:00Z, Exit-Code 0: kein Fehler"},
        // systemd's EXIT_STATUS names the signal of a killed run, and is empty when the run did
        // not start.
        {summary("2026-12-08T11:15:00Z", 0, none),
         {"-exit", "KILL"},
         "zeitsync-Lauf endete mit Exit-Code KILL (124: von timeout beendet, 137: getötet); "
         "letzte Zusammenfassung: Lauf 2026-12-08T11:15:00Z, Exit-Code 0: kein Fehler"},
        {summary("2026-12-08T11:30:00Z", 0, none), {"-exit", ""}, ""},
    };
    for (const auto& step : steps) {
        test::WriteFile(summary_, step.summary);
        const auto r = Alert(step.args);
        EXPECT_EQ(r.exitCode, step.report.empty() ? 0 : 1) << step.summary << r.errors;
        EXPECT_EQ(r.output, step.report.empty() ? "" : step.report + "\n") << step.summary;
    }
    std::filesystem::remove(summary_);
    const auto missing = Alert({"-exit", "143"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.output, "zeitsync: keine Zusammenfassung " + summary_ +
                                  " (der Lauf endete mit Exit-Code 143)\n");
}

// The cron example's command as cron runs it, with the example's paths pointed at this test's
// files: it reads the environment file as systemd does (each value as it stands, never through
// sh), gives the embedded engine a lock directory of the account's own, bounds the run, and
// hands the run's exit code to the alert; it does nothing without the program or while
// systemd's timer is active.
class CronLine : public ::testing::Test {
  protected:
    // A password that sh would take apart, as the settings file allows it.
    static constexpr const char* kPassword = "Hobel&Span; $HOME \"#1\" `x`";

    // The account and the command of the example's line (five time fields, the account, the
    // command), with its paths replaced.
    std::string Command(const std::string& timeout, const std::string& program) const {
        std::ifstream in(kExamples + "/cron.d/zeitsync");
        std::string line, account, command;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#' || line.find('=') < line.find(' '))
                continue;
            std::istringstream fields(line);
            std::string field;
            for (int i = 0; i < 5; ++i)
                fields >> field;
            fields >> account >> std::ws;
            std::getline(fields, command);
        }
        EXPECT_EQ(account, "zeitsync") << "the runs are the service account's";
        const std::map<std::string, std::string> paths{
            {"/etc/zeitsync/zeitsync.env", env_},
            {"/var/lib/zeitsync", state_},
            {"/run/systemd/system", systemd_},
            {"/usr/bin/zeitsync", program},
            {"/usr/libexec/zeitsync/zeitsync-alert", kExamples + "/zeitsync-alert"},
            {"timeout -k 1m 14m", timeout}};
        for (const auto& [from, to] : paths) {
            EXPECT_NE(command.find(from), std::string::npos) << from << " is not in: " << command;
            for (std::size_t at = command.find(from); at != std::string::npos;
                 at = command.find(from, at + to.size()))
                command.replace(at, from.size(), to);
        }
        return command;
    }
    std::string Command(const std::string& timeout) const {
        return Command(timeout, program_.Executable());
    }

    void SetUp() override {
        // The last line without its line break, as some editors save it.
        std::string content = std::string("# Einstellungen\nFIRMEN_ID=17\n");
        for (const auto& [name, value] : service_.clientEnvironment())
            content += name + "=" + value + "\n";
        content += "ZEITSYNC_LOCK_DIR=" + program_.Directory() + "\n";
        content += std::string("ZEITSYNC_PASSWORD=") + kPassword;
        test::WriteFile(env_, content);
        std::filesystem::create_directory(state_);
        // systemctl as systemd answers "is-active zeitsync.timer": 0 while the timer is active.
        std::filesystem::create_directory(bin_);
        test::WriteFile(bin_ + "/systemctl",
                        "#!/bin/sh\n[ \"$*\" = \"-q is-active zeitsync.timer\" ] && [ -e " + bin_ +
                            "/timer-active ]\n");
        std::filesystem::permissions(bin_ + "/systemctl", std::filesystem::perms::owner_all);
    }

    test::ProcessResult Cron(const std::string& command) const {
        // cron's environment holds none of the program's settings.
        return test::RunProcess("/bin/sh", {"-c", command},
                                {{"ZEITSYNC_PASSWORD", ""},
                                 {"ZEITSYNC_LOCK_DIR", ""},
                                 {"STATE_DIRECTORY", ""},
                                 {"PATH", bin_ + ":" + getenv("PATH")}});
    }

    test::TestDatabase db_;
    test::InstalledProgram program_{db_.path()};
    test::StandinService service_{test::StandinOptions{.password = kPassword}};
    std::string env_ = program_.Directory() + "/zeitsync.env";
    std::string state_ = program_.Directory() + "/state";
    std::string systemd_ = program_.Directory() + "/run-systemd-system";
    std::string bin_ = program_.Directory() + "/bin";
};

TEST_F(CronLine, ReadsTheSettingsAsTheyStandAndReportsARunThatLeftNoSummary) {
    auto r = Cron(Command("timeout -k 1m 14m"));
    EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
    EXPECT_EQ(r.output, "");
    ASSERT_EQ(service_.requests().size(), 3u);  // upload, fetch, delete
    EXPECT_TRUE(std::filesystem::exists(state_ + "/summary.json"));
    EXPECT_TRUE(std::filesystem::is_directory(state_ + "/firebird"));

    // A run killed at its time limit cannot write its summary; the last one is the previous.
    service_.setReplies({{.path = "getdata4.php", .holdMs = 60'000}});
    r = Cron(Command("timeout -s KILL 3"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.output, StartsWith("zeitsync-Lauf endete mit Exit-Code 137 (124: von timeout "
                                     "beendet, 137: getötet); letzte Zusammenfassung: Lauf "));
    EXPECT_THAT(r.output, HasSubstr(", Exit-Code 0: kein Fehler\n"));
}

// After the package is removed the line stays quiet instead of mailing every 15 minutes; under
// systemd it leaves the runs to an active timer, and runs when the timer is not active.
TEST_F(CronLine, RunsOnlyWithTheProgramAndWithoutAnActiveTimer) {
    const struct {
        const char* name;
        bool removed, systemd, timerActive;
        std::size_t requests;
    } cases[] = {
        {"package removed", true, false, false, 0},
        {"systemd, timer active", false, true, true, 0},
        {"systemd, timer not active", false, true, false, 3},
        {"no systemd", false, false, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(systemd_);
        std::filesystem::remove(bin_ + "/timer-active");
        if (c.systemd)
            std::filesystem::create_directory(systemd_);
        if (c.timerActive)
            test::WriteFile(bin_ + "/timer-active", "");
        const std::size_t before = service_.requests().size();
        const auto r = Cron(
            Command("timeout -k 1m 14m", c.removed ? program_.Directory() + "/entfernt/zeitsync"
                                                   : program_.Executable()));
        EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
        EXPECT_EQ(r.output + r.errors, "");
        EXPECT_EQ(service_.requests().size() - before, c.requests);
    }
}

}  // namespace
}  // namespace zs
