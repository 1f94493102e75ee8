// The quarantine through the real executable: what a fault of the surroundings does (nothing
// is set aside), elements that come back, values a later delivery replaced, and runs stopped
// at each step of taking elements back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/InstalledProgram.h"
#include "support/StandinService.h"
#include "support/TestDatabase.h"
#include "support/Workshop.h"

namespace zs {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using Rows = std::vector<std::vector<std::string>>;

std::string Zeit(const std::string& minumm, const std::string& anfang, const std::string& ende,
                 const std::string& tanumm = "WART") {
    return R"({"ANFANG":")" + anfang + R"(","ENDE":")" + ende + R"(","MINUMM":")" + minumm +
           R"(","TANUMM":")" + tanumm +
           R"(","OFNUMM":null,"ANUMM":null,"BEMERKUNG":"b","KENNZEICHEN":null})";
}

std::string Reply(const std::vector<std::string>& zeiten) {
    std::string out;
    for (const auto& z : zeiten)
        out += (out.empty() ? "" : ",") + z;
    return R"({"zeiten":[)" + out + R"(],"mitzeiten":[]})";
}

// 2026-12-07 is a Monday: E1 is on the day shift.
const std::string kSwitchZero = Zeit("E1", "2026-12-07 07:00:00", "2026-12-07 07:00:20", "WART");
const std::string kSwitchHours = Zeit("E1", "2026-12-07 07:00:20", "2026-12-07 12:00:00", "WART2");

class Quarantined : public ::testing::Test {
  protected:
    void SetUp() override {
        db_.exec(std::string(test::kOneEmployeeWorkshop) +
                 "INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT, TAMONT, "
                 "TAWEGZUL) VALUES ('WART2', 'Wartung 2', 'A', 'WART2', 1, 0, '...');\n");
        service_ =
            std::make_unique<test::StandinService>(test::StandinOptions{.scenario = Reply({})});
    }

    void Deliver(const std::vector<std::string>& zeiten) {
        service_->setReplies({{.path = "getdata4.php", .body = Reply(zeiten)}});
    }

    std::map<std::string, std::string> Environment() const {
        auto env = service_->clientEnvironment();
        env["LC_ALL"] = "C";
        return env;
    }

    test::ProcessResult Run(std::vector<std::string> switches = {"-g", "-v"},
                            std::map<std::string, std::string> extra = {}) const {
        switches.insert(switches.end(), {"-fid", "17", "-pw", "geheim", "-summary", Summary()});
        auto env = Environment();
        env.insert(extra.begin(), extra.end());
        return program_.Run(switches, env);
    }

    std::string Summary() const { return program_.Directory() + "/summary.json"; }

    std::size_t SummaryCount(const char* name) const {
        rapidjson::Document d;
        const std::string text = test::ReadFile(Summary());
        d.Parse(text.c_str());
        EXPECT_FALSE(d.HasParseError()) << text;
        return d["counts"][name].GetUint64();
    }

    int DeleteRequests() const {
        int n = 0;
        for (const auto& r : service_->requests())
            n += r.path == "/deldata.php";
        return n;
    }

    std::string File() const { return program_.StateDirectory() + "/quarantaene-17.jsonl"; }

    // Each line of the file, read as JSON (every line must stand on its own).
    std::vector<rapidjson::Document> Lines() const {
        std::vector<rapidjson::Document> lines;
        if (!std::filesystem::exists(File()))
            return lines;
        std::istringstream in(test::ReadFile(File()));
        for (std::string line; std::getline(in, line);) {
            rapidjson::Document d;
            d.Parse(line.c_str(), line.size());
            EXPECT_FALSE(d.HasParseError()) << line;
            if (!d.HasParseError())
                lines.push_back(std::move(d));
        }
        return lines;
    }

    Rows Zeitdat() const {
        return db_.rows(
            "select MINUMM, cast(DATUM as char(10)), ANFANG, ENDE, TANUMM, FEHLER from ZEITDAT "
            "order by MINUMM, DATUM, ANFANG");
    }

    Rows Booked() const {
        return db_.rows(
            "select ZEMINUMM, cast(ZEAUFZDAT as char(10)), ZEANFANG, ZEENDE, ZETARMTAT from "
            "ZEITERFA order by ZEMINUMM, ZEAUFZDAT, ZEANFANG");
    }

    test::TestDatabase db_;
    test::InstalledProgram program_{db_.path()};
    std::unique_ptr<test::StandinService> service_;
};

// A missing right or a column the suite renamed is no fault of any record: the download stores
// nothing, keeps nothing aside, sends no delete request and fails; -check finds it first.
TEST_F(Quarantined, AFaultOfTheSurroundingsSetsNothingAsideAndFailsTheRun) {
    const struct {
        const char* name;
        const char* sql;
        std::map<std::string, std::string> env;
        const char* checkLine;
    } cases[] = {
        {"missing right",
         "GRANT SELECT ON ZEITDAT TO LIMITED;\n",
         {{"ZEITSYNC_DB_USER", "LIMITED"}},
         "FEHLER  Rechte: Benutzer LIMITED darf nicht INSERT auf ZEITDAT: "},
        {"renamed column",
         "ALTER TABLE ZEITDAT ALTER COLUMN BEMERKUNG TO BEMERK;\n",
         {},
         "FEHLER  Tabellen und Spalten: es fehlt ZEITDAT.BEMERKUNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db_.exec(c.sql);
        Deliver({Zeit("E1", "2026-12-07 08:00:00", "2026-12-07 09:00:00"),
                 Zeit("E1", "2026-12-07 10:00:00", "2026-12-07 11:00:00")});
        const auto r = Run({"-g", "-z", "-v"}, c.env);
        EXPECT_EQ(r.exitCode, 3) << r.output;
        EXPECT_THAT(r.output, HasSubstr("EFirebirdError: zeiten[0]")) << r.output;
        EXPECT_EQ(DeleteRequests(), 0);
        EXPECT_FALSE(std::filesystem::exists(File()));
        EXPECT_EQ(SummaryCount("recordsQuarantined"), 0u);
        EXPECT_EQ(db_.value("select count(*) from ZEITDAT"), "0");

        const auto check = program_.Run({"-check", "-fid", "17", "-pw", "geheim"}, [&] {
            auto env = Environment();
            env.insert(c.env.begin(), c.env.end());
            return env;
        }());
        EXPECT_EQ(check.exitCode, 3) << check.output;
        EXPECT_THAT(check.output, HasSubstr(c.checkLine)) << check.output;
        db_.exec(std::string(c.name) == "missing right"
                     ? "REVOKE SELECT ON ZEITDAT FROM LIMITED;\n"
                     : "ALTER TABLE ZEITDAT ALTER COLUMN BEMERK TO BEMERKUNG;\n");
    }
    // Mended, the same delivery is stored and deleted on the service.
    const auto r = Run({"-g", "-v"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(DeleteRequests(), 1);
    EXPECT_EQ(db_.value("select count(*) from ZEITDAT"), "2");
}

// A worker switches activity within the first minute: two records with the same key once
// rounded. The one carrying the hours is stored and booked first; the empty one waits in the
// file and comes back once its key is free. Nothing is booked twice, nothing stays behind.
TEST_F(Quarantined, AnActivitySwitchInTheFirstMinuteIsBookedOnceAndLeavesTheFile) {
    Deliver({kSwitchZero, kSwitchHours});
    const auto first = Run({"-g", "-z", "-v"});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(Booked(), (Rows{{"E1", "2026-12-07", "7", "12", "WART2"}}));
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(std::string(Lines()[0]["element"]["ENDE"].GetString()), "2026-12-07 07:00:20");
    EXPECT_TRUE(Lines()[0]["retry"].GetBool());
    EXPECT_EQ(SummaryCount("quarantineWaiting"), 1u);

    Deliver({});
    const auto second = Run({"-g", "-z", "-v"});
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_THAT(test::LogMessages(second.output),
                Contains(HasSubstr("aus der Quarantäne gespeichert")));
    EXPECT_EQ(SummaryCount("recordsRestored"), 1u);
    EXPECT_EQ(SummaryCount("quarantineWaiting"), 0u);
    EXPECT_TRUE(Lines().empty());
    // The five hours once; the empty span is stored and booked or refused by the transfer run
    // like any other record, never kept in the file again.
    EXPECT_EQ(db_.value("select count(*) from ZEITERFA where ZEANFANG = 7 and ZEENDE = 12"), "1");

    const auto third = Run({"-g", "-z", "-v"});
    ASSERT_EQ(third.exitCode, 0) << third.output;
    EXPECT_EQ(SummaryCount("recordsRestored"), 0u);
    EXPECT_EQ(db_.value("select count(*) from ZEITERFA where ZEANFANG = 7 and ZEENDE = 12"), "1");
}

// A later delivery replaces the row as before, but the five hours it held wait in the file
// for a person, and no run tries them again on its own.
TEST_F(Quarantined, ValuesReplacedByALaterDeliveryAreKeptAsideAndNotRetried) {
    Deliver({kSwitchHours});
    ASSERT_EQ(Run().exitCode, 0);
    Deliver({kSwitchZero});
    const auto second = Run();
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(Zeitdat(), (Rows{{"E1", "2026-12-07", "7", "7", "WART", "<NULL>"}}));
    EXPECT_EQ(SummaryCount("recordsReplaced"), 1u);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0]["retry"].GetBool());
    EXPECT_EQ(std::string(lines[0]["element"]["ANFANG"].GetString()), "2026-12-07 07:00:00");
    EXPECT_EQ(std::string(lines[0]["element"]["ENDE"].GetString()), "2026-12-07 12:00:00");
    EXPECT_EQ(std::string(lines[0]["element"]["TANUMM"].GetString()), "WART2");
    EXPECT_THAT(lines[0]["reason"].GetString(), HasSubstr("durch eine spätere Lieferung ersetzt"));

    Deliver({});
    const auto third = Run();
    ASSERT_EQ(third.exitCode, 0) << third.output;
    EXPECT_EQ(SummaryCount("recordsRestored"), 0u);
    EXPECT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Zeitdat(), (Rows{{"E1", "2026-12-07", "7", "7", "WART", "<NULL>"}}));
}

// An element kept aside by a run whose delete request failed is delivered again: it waits in
// the file once, however often it comes.
TEST_F(Quarantined, AnElementDeliveredAgainWaitsOnce) {
    db_.exec(
        "CREATE EXCEPTION REFUSED 'abgewiesen';\n"
        "CREATE TRIGGER REFUSE FOR ZEITDAT BEFORE INSERT AS BEGIN IF (NEW.ANFANG = 8) THEN "
        "EXCEPTION REFUSED; END;\n");
    const std::string refused = Zeit("E1", "2026-12-07 08:00:00", "2026-12-07 09:00:00");
    service_->setReplies({{.path = "getdata4.php", .body = Reply({refused})},
                          {.path = "deldata.php", .status = 500}});
    EXPECT_EQ(Run().exitCode, 75);
    Deliver({refused});
    EXPECT_EQ(Run().exitCode, 0);
    EXPECT_EQ(Run().exitCode, 0);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(SummaryCount("quarantineWaiting"), 1u);
}

// The empty span of the activity switch waits; its key is free again. A run is stopped at each
// step of taking it back: inside the unit of work (a trigger that never returns holds it
// there), after the commit before the file is rewritten (the state such a stop leaves: the
// row stored, the element still in the file), and at the delete request after the rewrite.
// The next run stores it once and takes it off the file.
TEST_F(Quarantined, ARunStoppedAtAnyStepOfTakingAnElementBackLosesAndDoublesNothing) {
    const auto waiting = [&] {
        db_.exec("DELETE FROM ZEITERFA;\nDELETE FROM ZEITDAT;\n");
        std::filesystem::remove(File());
        Deliver({kSwitchZero, kSwitchHours});
        ASSERT_EQ(Run({"-g", "-v"}).exitCode, 0);
        ASSERT_EQ(Lines().size(), 1u);
        // Booked elsewhere: the key is free.
        db_.exec("DELETE FROM ZEITDAT;\n");
        Deliver({});
    };
    const auto expectOnce = [&] {
        const auto r = Run({"-g", "-v"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(Zeitdat(), (Rows{{"E1", "2026-12-07", "7", "7", "WART", "<NULL>"}}));
        EXPECT_TRUE(Lines().empty());
    };
    const auto killWhen = [&](const std::string& output, bool busy) {
        const auto run = program_.Start({"-g", "-v", "-fid", "17", "-pw", "geheim"}, Environment());
        ASSERT_TRUE(run->WaitForOutput(output, 60000));
        if (busy)
            ASSERT_TRUE(run->WaitForBusy(50, 60000));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        run->Kill();
        EXPECT_EQ(run->Wait().signal, SIGKILL);
    };

    {
        SCOPED_TRACE("inside the unit of work");
        waiting();
        db_.exec(
            "CREATE TRIGGER HANG_AT FOR ZEITDAT BEFORE INSERT AS BEGIN IF (NEW.ENDE = 7) THEN "
            "WHILE (1 = 1) DO BEGIN END END;\n");
        killWhen("Start GetData", true);
        db_.exec("DROP TRIGGER HANG_AT;\n");
        EXPECT_EQ(Zeitdat(), Rows{});
        EXPECT_EQ(Lines().size(), 1u);
        expectOnce();
    }
    {
        SCOPED_TRACE("after the commit, before the file is rewritten");
        waiting();
        db_.exec(
            "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, BEMERKUNG) VALUES "
            "('E1', '2026-12-07', 7, 7, 'WART', 'b');\n");
        expectOnce();
        EXPECT_EQ(SummaryCount("recordsRestored"), 1u);
    }
    {
        SCOPED_TRACE("at the delete request, after the rewrite");
        waiting();
        service_->setReplies({{.path = "getdata4.php", .body = Reply({})},
                              {.path = "deldata.php", .holdMs = 60000}});
        killWhen("Start DelData", false);
        EXPECT_TRUE(Lines().empty());
        Deliver({});
        expectOnce();
    }
}

}  // namespace
}  // namespace zs

namespace zs {
namespace {

// -wartend lists both kinds of what waits, with what each is, and changes nothing: not the
// file, not ZEITDAT, and it asks the service nothing (no password needed).
TEST_F(Quarantined, WartendListsWhatWaitsAndChangesNothing) {
    Deliver({kSwitchHours});
    ASSERT_EQ(Run().exitCode, 0);
    Deliver({kSwitchZero, Zeit("E1", "2026-12-07 07:00:00", "2026-12-07 07:00:30", "WART2")});
    ASSERT_EQ(Run().exitCode, 0);
    db_.exec(
        "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, FEHLER) VALUES "
        "('E1', '2026-12-08', 8, 9, 'WART', 'ZEIT(3)');\n");
    const std::string fileBefore = test::ReadFile(File());
    const Rows zeitdatBefore = Zeitdat();
    const std::size_t requestsBefore = service_->requests().size();

    auto env = Environment();
    const auto r = program_.Run({"-wartend", "-fid", "17"}, env);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string path = File();
    EXPECT_THAT(r.output, HasSubstr("Quarantäne " + path + ": 2 Elemente warten"));
    // The empty span the second delivery could not store, and the five hours it replaced.
    EXPECT_THAT(r.output, HasSubstr("  MINUMM E1, 2026-12-07 07:00:00 bis 2026-12-07 07:00:30, "
                                    "TANUMM WART2, BEMERKUNG \"b\": gleicher Mitarbeiter"));
    EXPECT_THAT(r.output, HasSubstr("jeder Abruf versucht es erneut"));
    EXPECT_THAT(r.output, HasSubstr("  MINUMM E1, 2026-12-07 07:00:00 bis 2026-12-07 12:00:00, "
                                    "TANUMM WART2, BEMERKUNG \"b\": durch eine spätere Lieferung "
                                    "ersetzt"));
    EXPECT_THAT(r.output, HasSubstr("werden nicht erneut versucht"));
    EXPECT_THAT(r.output, HasSubstr("abgewiesene Sätze in ZEITDAT: 1"));
    EXPECT_THAT(r.output, HasSubstr("  MINUMM E1, 2026-12-08 8 bis 9: ZEIT(3) - überschneidet "
                                    "eine gebuchte Zeit"));
    EXPECT_EQ(test::ReadFile(File()), fileBefore);
    EXPECT_EQ(Zeitdat(), zeitdatBefore);
    EXPECT_EQ(service_->requests().size(), requestsBefore);

    // With a job it is refused before anything is opened.
    const auto withJob = program_.Run({"-wartend", "-g", "-fid", "17"}, env);
    EXPECT_EQ(withJob.exitCode, 3);
    EXPECT_THAT(withJob.output, HasSubstr("nicht zusammen mit -wartend"));
}

}  // namespace
}  // namespace zs

namespace zs {
namespace {

// The same rule in the transfer run: a user that may not write ZEITERFA marks no record
// ZEIT(5); the run ends as a failure and the records wait unmarked for the next.
TEST_F(Quarantined, AMissingRightOfTheTransferRunMarksNoRecord) {
    db_.exec(
        "GRANT ALL ON ZEITDAT TO LIMITED;\n"
        "GRANT SELECT ON ZEITERFA TO LIMITED;\n"
        "GRANT SELECT ON MITARBEI TO LIMITED;\nGRANT SELECT ON TAETIGKE TO LIMITED;\n"
        "GRANT SELECT ON AUFTRAG TO LIMITED;\nGRANT SELECT ON DIENSTPL TO LIMITED;\n"
        "GRANT SELECT ON SCHICHTEN TO LIMITED;\nGRANT SELECT ON TABZL TO LIMITED;\n"
        "GRANT SELECT ON PFADE TO LIMITED;\nGRANT SELECT ON INIFILE TO LIMITED;\n"
        "GRANT SELECT ON LISTENINI TO LIMITED;\n"
        "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, BEMERKUNG) VALUES "
        "('E1', '2026-12-07', 8, 9, 'WART', 'b');\n");
    const auto r = Run({"-g", "-z", "-v"}, {{"ZEITSYNC_DB_USER", "LIMITED"}});
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_EQ(Zeitdat(), (Rows{{"E1", "2026-12-07", "8", "9", "WART", "<NULL>"}}));
    EXPECT_EQ(Booked(), Rows{});

    db_.exec("GRANT INSERT, UPDATE, DELETE ON ZEITERFA TO LIMITED;\n");
    const auto again = Run({"-g", "-z", "-v"}, {{"ZEITSYNC_DB_USER", "LIMITED"}});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(Booked(), (Rows{{"E1", "2026-12-07", "8", "9", "WART"}}));
}

}  // namespace
}  // namespace zs

namespace zs {
namespace {

std::string WithRemark(std::string zeit, const std::string& remark) {
    const std::string plain = R"("BEMERKUNG":"b")";
    return zeit.replace(zeit.find(plain), plain.size(), R"("BEMERKUNG":")" + remark + "\"");
}

// An element waiting in the file comes back only where no row holds its key, whatever that
// row's mark: the five hours that took the key are never replaced by the empty span, which
// waits, naming the row, until the hours are booked; then it follows them.
TEST_F(Quarantined, AWaitingElementNeverReplacesTheRowThatHoldsItsKey) {
    Deliver({kSwitchZero, kSwitchHours});
    ASSERT_EQ(Run().exitCode, 0);
    // Refused beside a booking the hours overlap; the mark stays until somebody sees to it.
    db_.exec("UPDATE ZEITDAT SET FEHLER = 'ZEIT(3)';\n");
    const Rows hours{{"E1", "2026-12-07", "7", "12", "WART2", "ZEIT(3)"}};
    Deliver({});
    const auto second = Run({"-g", "-z", "-v"});
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(Zeitdat(), hours);
    EXPECT_EQ(SummaryCount("recordsReplaced"), 0u);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0]["retry"].GetBool());
    EXPECT_THAT(lines[0]["reason"].GetString(),
                HasSubstr("der Schlüssel ist belegt: die ZEITDAT-Zeile MINUMM E1"));
    EXPECT_THAT(lines[0]["reason"].GetString(), HasSubstr("ENDE 12, TANUMM WART2, Fehlermarke "
                                                          "ZEIT(3)"));
    EXPECT_THAT(test::ReadFile(File()), ::testing::Not(HasSubstr("spätere Lieferung")));

    // Mended: the hours are booked first, and the empty span comes back after them.
    db_.exec("UPDATE ZEITDAT SET FEHLER = NULL;\n");
    for (int run = 0; run < 2; ++run)
        ASSERT_EQ(Run({"-g", "-z", "-v"}).exitCode, 0);
    EXPECT_EQ(db_.value("select count(*) from ZEITERFA where ZEANFANG = 7 and ZEENDE = 12"), "1");
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(db_.value("select count(*) from ZEITDAT where FEHLER is null"), "0");
}

// A record delivered again with the same start and an earlier end: the rows of its earlier
// form on the days after the new end are removed with the write, and every replaced row is
// kept aside whole (a remark longer than 8,000 characters too), for a person.
TEST_F(Quarantined, AShorterRedeliveryLeavesNoTailAndKeepsWhatItReplacedWhole) {
    const std::string remark(8998, 'x');
    Deliver({WithRemark(Zeit("E1", "2026-12-07 22:00:00", "2026-12-09 06:00:00"), remark)});
    ASSERT_EQ(Run().exitCode, 0);
    ASSERT_EQ(Zeitdat().size(), 3u);
    Deliver({Zeit("E1", "2026-12-07 22:00:00", "2026-12-08 02:00:00")});
    const auto second = Run();
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(Zeitdat(), (Rows{{"E1", "2026-12-07", "22", "24", "WART", "<NULL>"},
                               {"E1", "2026-12-08", "0", "2", "WART", "<NULL>"}}));
    EXPECT_EQ(SummaryCount("recordsReplaced"), 3u);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) {
        EXPECT_FALSE(line["retry"].GetBool());
        EXPECT_EQ(line["element"]["BEMERKUNG"].GetStringLength(), remark.size());
    }
    EXPECT_EQ(std::string(lines[2]["element"]["ANFANG"].GetString()), "2026-12-09 00:00:00");
    EXPECT_EQ(std::string(lines[2]["element"]["ENDE"].GetString()), "2026-12-09 06:00:00");
    EXPECT_THAT(lines[2]["reason"].GetString(), HasSubstr("endet früher"));
    EXPECT_THAT(test::LogMessages(second.output),
                Contains(HasSubstr("endet früher; entfernt ist die ZEITDAT-Zeile")));

    const auto waiting = program_.Run({"-wartend", "-fid", "17"}, Environment());
    EXPECT_THAT(waiting.output, HasSubstr("bleibt gebucht"));
    ASSERT_EQ(Run({"-g", "-z", "-v"}).exitCode, 0);
    EXPECT_EQ(db_.value("select count(*) from ZEITERFA where ZEAUFZDAT = '2026-12-09'"), "0");
}

// A rule of the database that every record of a delivery meets alike (here a column the suite
// added without a default) is no fault of the records: the run fails naming it, keeps nothing
// aside and sends no delete request. A single record refused stays the record's own.
TEST_F(Quarantined, ARuleEveryRecordMeetsFailsTheRunInsteadOfSettingThemAside) {
    db_.exec("ALTER TABLE ZEITDAT ADD ERFASST TIMESTAMP NOT NULL;\n");
    Deliver({Zeit("E1", "2026-12-07 08:00:00", "2026-12-07 09:00:00"),
             Zeit("E1", "2026-12-07 10:00:00", "2026-12-07 11:00:00")});
    const auto r = Run();
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_THAT(r.output, HasSubstr("EFirebirdError: Die Datenbank weist jeden der 2 Zeitensätze"));
    EXPECT_THAT(r.output, HasSubstr("ERFASST"));
    EXPECT_THAT(r.output, HasSubstr("Hinweis: "));
    EXPECT_EQ(DeleteRequests(), 0);
    EXPECT_FALSE(std::filesystem::exists(File()));
    EXPECT_EQ(SummaryCount("recordsQuarantined"), 0u);

    Deliver({Zeit("E1", "2026-12-07 08:00:00", "2026-12-07 09:00:00")});
    EXPECT_EQ(Run().exitCode, 0);
    EXPECT_EQ(Lines().size(), 1u);
}

// A dry run tries the waiting elements inside its rolled-back unit of work and lists those the
// real run would store; the file and the database stay as they are.
TEST_F(Quarantined, ADryRunListsTheWaitingElementsTheRealRunWouldStore) {
    Deliver({kSwitchZero, kSwitchHours});
    ASSERT_EQ(Run().exitCode, 0);
    db_.exec("DELETE FROM ZEITDAT;\n");
    Deliver({});
    const std::string fileBefore = test::ReadFile(File());
    const auto r = Run({"-dry", "-g"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("Probelauf ZEITDAT Quarantäne zeiten[0] vom "));
    EXPECT_THAT(r.output, HasSubstr(": MINUMM E1, DATUM 2026-12-07, 07:00-07:00"));
    EXPECT_EQ(test::ReadFile(File()), fileBefore);
    EXPECT_EQ(Zeitdat(), Rows{});
}

}  // namespace
}  // namespace zs
