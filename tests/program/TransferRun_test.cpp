// End-to-end runs of the transfer run: the real zeitsync books the raw time records of an
// embedded database after a download from the local stand-in service.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "booking/ZeitDatBuchung.h"
#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbQuery.h"
#include "platform/firebird/FbTransaction.h"
#include "platform/run/Errors.h"
#include "platform/text/DateTime.h"
#include "support/InstalledProgram.h"
#include "support/StandinService.h"
#include "support/TestDatabase.h"
#include "sync/transfer/TransferRun.h"

namespace zs {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using Rows = std::vector<std::vector<std::string>>;

// A day shift 07:00 to 16:00 on every weekday without break windows, rounding tolerances of
// 15 minutes, one activity that needs no order; employees E1 to E9 are on the roster.
constexpr const char* kWorkshop = R"(
INSERT INTO TABZL (ZLKENNZ, ZLEINHEIT) VALUES ('...', '');
INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT, TAMONT, TAWEGZUL) VALUES ('WART', 'Wartung', 'A', 'WART', 1, 0, '...');
INSERT INTO SCHICHTEN (SCSCHICHT, SCTAG, SCVON, SCBIS, SCUEVOR, SCUENACH, SCUEKENNZ) SELECT 'TAG', t.TAG, 7.0, 16.0, 7.0, 16.0, 'UE1' FROM (SELECT 1 AS TAG FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE UNION ALL SELECT 3 FROM RDB$DATABASE UNION ALL SELECT 4 FROM RDB$DATABASE UNION ALL SELECT 5 FROM RDB$DATABASE UNION ALL SELECT 6 FROM RDB$DATABASE UNION ALL SELECT 7 FROM RDB$DATABASE) t;
INSERT INTO DIENSTPL (DPMINUMM, DPDATUM, DPSCHICHT) SELECT 'E' || t.N, '2026-01-01', 'TAG' FROM (SELECT 1 AS N FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE UNION ALL SELECT 3 FROM RDB$DATABASE UNION ALL SELECT 4 FROM RDB$DATABASE UNION ALL SELECT 5 FROM RDB$DATABASE UNION ALL SELECT 6 FROM RDB$DATABASE UNION ALL SELECT 7 FROM RDB$DATABASE UNION ALL SELECT 8 FROM RDB$DATABASE UNION ALL SELECT 9 FROM RDB$DATABASE) t;
INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'BDETOLANFA', '15');
INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'BDETOLENDE', '15');
)";

std::string Sql(const std::string& text) {
    return text.empty() ? "NULL" : "'" + text + "'";
}

// One raw time record as the download leaves it in ZEITDAT.
std::string Zeitdat(const std::string& minumm, const std::string& datum, double anfang, double ende,
                    const std::string& kennzeichen = "", const std::string& tanumm = "WART",
                    const std::string& fehler = "") {
    return "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, BEMERKUNG, KENNZEICHEN, "
           "FEHLER) VALUES ('" +
           minumm + "', '" + datum + "', " + std::to_string(anfang) + ", " + std::to_string(ende) +
           ", " + Sql(tanumm) + ", 'Bemerkung', " + Sql(kennzeichen) + ", " + Sql(fehler) + ");\n";
}

class Transfer : public ::testing::Test {
  protected:
    void SetUp() override { db_.exec(kWorkshop); }

    void Serve(const std::string& scenario = R"({"zeiten":[],"mitzeiten":[]})") {
        service_ =
            std::make_unique<test::StandinService>(test::StandinOptions{.scenario = scenario});
    }

    std::map<std::string, std::string> Environment() const {
        auto env = service_->clientEnvironment();
        env["LC_ALL"] = "C";
        return env;
    }

    test::ProcessResult Run() {
        if (!service_)
            Serve();
        return program_.Run({"-g", "-z", "-v", "-fid", "17", "-pw", "geheim"}, Environment());
    }

    Rows Booked() const {
        return db_.rows(
            "select ZEMINUMM, cast(ZEAUFZDAT as char(10)), ZEANFANG, ZEENDE from ZEITERFA "
            "order by ZEMINUMM, ZEAUFZDAT, ZEANFANG");
    }

    Rows Left() const {
        return db_.rows(
            "select MINUMM, cast(DATUM as char(10)), ANFANG, FEHLER from ZEITDAT order by MINUMM, "
            "ANFANG");
    }

    test::TestDatabase db_;
    test::InstalledProgram program_{db_.path()};
    std::unique_ptr<test::StandinService> service_;
};

TEST_F(Transfer, NothingToBookReportsZeroCounts) {
    auto r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(test::LogMessages(r.output), Contains("Start Zeitdat überleiten"));
    EXPECT_THAT(test::LogMessages(r.output).back(),
                ::testing::EndsWith("  Ende Zeitdat überleiten OK=0 Fehler=0"));

    db_.exec(Zeitdat("E1", "2026-12-07", 8.0, 9.0, "", "WART", "ZEIT(3)"));
    r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(test::LogMessages(r.output).back(),
                ::testing::EndsWith("Ende Zeitdat überleiten OK=0 Fehler=0"));
    EXPECT_THAT(Left(), ElementsAre(ElementsAre("E1", "2026-12-07", "8", "ZEIT(3)")));
    EXPECT_TRUE(Booked().empty());
}

// The mark says which ends are ends of the working day; only those are pulled to the shift.
TEST_F(Transfer, MarkDecidesWhichEndsAreRounded) {
    const struct {
        const char* minumm;
        const char* kennzeichen;
        const char* start;
        const char* end;
    } cases[] = {{"E1", "B", "7", "16"},       {"E2", "S", "7", "16.13"},
                 {"E3", "E", "6.87", "16"},    {"E4", "s", "6.87", "16.13"},
                 {"E5", "b", "6.87", "16.13"}, {"E6", " ", "6.87", "16.13"},
                 {"E7", "", "6.87", "16.13"},  {"E8", "X", "6.87", "16.13"}};
    std::string sql;
    for (const auto& c : cases)
        sql += Zeitdat(c.minumm, "2026-12-07", 6.87, 16.13, c.kennzeichen);
    db_.exec(sql);
    const auto r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(test::LogMessages(r.output).back(), ::testing::EndsWith("OK=8 Fehler=0"));
    EXPECT_TRUE(Left().empty());
    for (const auto& c : cases) {
        const std::string where = std::string(" from ZEITERFA where ZEMINUMM = '") + c.minumm + "'";
        EXPECT_EQ(db_.value("select min(ZEANFANG)" + where), c.start) << c.minumm;
        EXPECT_EQ(db_.value("select max(ZEENDE)" + where), c.end) << c.minumm;
    }
}

TEST_F(Transfer, RefusedRecordsAreMarkedAndLogged) {
    db_.exec(Zeitdat("OHNE", "2026-12-07", 8.0, 9.0) +            // no roster: no shift
             Zeitdat("E1", "2026-12-07", 8.0, 12.0) +             // booked
             Zeitdat("E1", "2026-12-07", 11.0, 13.0) +            // overlaps the one before
             Zeitdat("E2", "2026-12-07", 8.0, 9.0, "", "LACK") +  // unknown activity
             Zeitdat("E2", "2026-12-07", 10.0, 11.0) +            // still booked after it
             Zeitdat("E3", "2026-12-08", 8.0, 9.0, "", ""));      // no activity at all
    const auto r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto messages = test::LogMessages(r.output);
    EXPECT_THAT(messages, Contains("Fehler Mit: OHNE Zeit:2 "));
    EXPECT_THAT(messages, Contains("Fehler Mit: E1 Zeit:3 "));
    EXPECT_THAT(messages, Contains("Fehler Mit: E2 Zeit:5 "));
    EXPECT_THAT(messages, Contains("Fehlermeldung Tat: LACK"));
    EXPECT_THAT(messages, Contains("Fehler Mit: E3 Zeit:5 "));
    EXPECT_THAT(messages.back(), ::testing::EndsWith("Ende Zeitdat überleiten OK=2 Fehler=4"));
    EXPECT_THAT(Booked(), ElementsAre(ElementsAre("E1", "2026-12-07", "8", "12"),
                                      ElementsAre("E2", "2026-12-07", "10", "11")));
    EXPECT_THAT(Left(), ElementsAre(ElementsAre("E1", "2026-12-07", "11", "ZEIT(3)"),
                                    ElementsAre("E2", "2026-12-07", "8", "ZEIT(5)"),
                                    ElementsAre("E3", "2026-12-08", "8", "ZEIT(5)"),
                                    ElementsAre("OHNE", "2026-12-07", "8", "ZEIT(2)")));

    // Marked records are left alone by the next run.
    const auto again = Run();
    EXPECT_THAT(test::LogMessages(again.output).back(), ::testing::EndsWith("OK=0 Fehler=0"));
}

TEST_F(Transfer, AreBookedFromADownloadInTheSameRun) {
    Serve(
        R"({"zeiten":[{"ANFANG":"2026-12-07 22:00:00","ENDE":"2026-12-08 01:30:00","MINUMM":"E1","TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":"Nacht","KENNZEICHEN":null}],"mitzeiten":[]})");
    const auto r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(Booked(), ElementsAre(ElementsAre("E1", "2026-12-07", "22", "24"),
                                      ElementsAre("E1", "2026-12-08", "0", "1.5")));
    EXPECT_TRUE(Left().empty());
    EXPECT_EQ(db_.value("select ZEUESTDKZ from ZEITERFA where ZEANFANG = 22"), "UE1");
}

// A remark is booked whole whatever its length: read within the raw record's row or from its
// blob, written as a text or as a blob. An empty remark books none.
TEST_F(Transfer, RemarksOfEveryLengthAreBookedWhole) {
    const struct {
        const char* minumm;
        int length;
        char zeichen;
    } cases[] = {
        {"E1", 1000, 'a'},  // the longest read within the row
        {"E2", 1001, 'b'},  // read from its blob
        {"E3", 8000, 'c'},  // the longest written as a text
        {"E4", 8001, 'd'},  // written as a blob
        {"E5", 0, ' '},
    };
    Rows expected;
    for (const auto& c : cases) {
        db_.exec(Zeitdat(c.minumm, "2026-12-07", 8.0, 9.0) + "UPDATE ZEITDAT SET BEMERKUNG = '" +
                 std::string(static_cast<std::size_t>(c.length), c.zeichen) + "' WHERE MINUMM = '" +
                 c.minumm + "';\n");
        expected.push_back({c.minumm, c.length == 0 ? "<NULL>" : std::to_string(c.length),
                            c.length == 0 ? "?" : std::string(1, c.zeichen)});
    }
    const auto r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Left().empty());
    // Each remark is its first character repeated, as written.
    EXPECT_EQ(db_.rows("select ZEMINUMM, char_length(ZEBEMER), iif(ZEBEMER = lpad('', "
                       "char_length(ZEBEMER), left(ZEBEMER, 1)), left(ZEBEMER, 1), '?') from "
                       "ZEITERFA order by ZEMINUMM"),
              expected);
}

// The transfer run on its own, on an open connection: a record that the booking refuses with
// an error is logged with the error's message below its mark.
TEST_F(Transfer, RefusalWithAnErrorLogsItsCause) {
    db_.exec(
        "INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT, TAMONT, TAWEGZUL) "
        "VALUES ('FERT', 'Fertigung', 'P', 'FERT', 1, 0, '...');\n" +
        Zeitdat("E1", "2026-12-07", 8.0, 9.0, "", "FERT") + Zeitdat("E2", "2026-12-07", 8.0, 9.0));
    fb::Connection connection;
    db_.configure(connection);
    std::vector<std::string> logged;
    const TLogString log = [&](const std::string& message) { logged.push_back(message); };
    RunCounts counts;
    TransferRun run(connection, log, counts);
    {
        const fb::Connection::Scope connected(connection);
        run.DoZeitdatUeberleiten();
    }
    EXPECT_THAT(logged,
                ElementsAre("Start Zeitdat überleiten", "Fehler Mit: E1 Zeit:5 ",
                            "interner Fehler! Fehlender Auftrag!",
                            ::testing::EndsWith("  Ende Zeitdat überleiten OK=1 Fehler=1")));
    EXPECT_THAT(Left(), ElementsAre(ElementsAre("E1", "2026-12-07", "8", "ZEIT(5)")));
    EXPECT_THAT(Booked(), ElementsAre(ElementsAre("E2", "2026-12-07", "8", "9")));
}

// Another user deletes a record's raw row while the run books it, the way statement by
// statement (here watched, as the dry run watches): its delete deletes nothing, so the booking
// is undone and the record left, saying why; the others are booked and the run ends as a
// failure after its end line.
TEST_F(Transfer, ARecordDeletedByAnotherUserWhileItIsBookedIsUndone) {
    db_.exec(Zeitdat("E1", "2026-12-07", 8.0, 9.0) + Zeitdat("E2", "2026-12-07", 8.0, 9.0));
    class DeleteE1 final : public TransferObserver {
      public:
        explicit DeleteE1(const test::TestDatabase& db) : db_(db) {}
        void Before(const TZeitDatSatz& satz) override {
            if (satz.MINUMM == "E1")
                db_.exec("DELETE FROM ZEITDAT WHERE MINUMM = 'E1';\n");
        }
        void After(const TZeitDatSatz&, const TZeitDatErgebnis&) override {}

      private:
        const test::TestDatabase& db_;
    } deleteE1(db_);
    fb::Connection connection;
    db_.configure(connection);
    std::vector<std::string> logged;
    const TLogString log = [&](const std::string& message) { logged.push_back(message); };
    RunCounts counts;
    TransferRun run(connection, log, counts);
    run.SetObserver(&deleteE1);
    try {
        const fb::Connection::Scope connected(connection);
        run.DoZeitdatUeberleiten();
        ADD_FAILURE() << "the run ended as a success";
    } catch (const EFirebirdError& e) {
        EXPECT_THAT(e.what(), ::testing::StartsWith("1 Zeitensatz nicht übergeleitet"));
    }
    EXPECT_THAT(logged, ElementsAre("Start Zeitdat überleiten",
                                    ::testing::AllOf(
                                        ::testing::StartsWith("Nicht übergeleitet Mit: E1 Datum: "),
                                        ::testing::HasSubstr("nicht mehr da")),
                                    ::testing::EndsWith("Ende Zeitdat überleiten OK=1 Fehler=0")));
    EXPECT_EQ(counts.recordsBooked.value(), 1u);
    EXPECT_THAT(Booked(), ElementsAre(ElementsAre("E2", "2026-12-07", "8", "9")));
    EXPECT_TRUE(Left().empty());
}

// A run killed while it waits for the answer to its delete request: the records are in
// ZEITDAT. Whether the service kept them (its answer never came) or deleted them (the answer
// was lost), the next run books each of them once.
TEST_F(Transfer, RunKilledAtTheDeleteRequestLosesNothing) {
    const std::string scenario =
        R"({"zeiten":[{"ANFANG":"2026-12-07 08:00:00","ENDE":"2026-12-07 09:00:00","MINUMM":"E1","TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":"a","KENNZEICHEN":null},{"ANFANG":"2026-12-07 10:00:00","ENDE":"2026-12-07 11:00:00","MINUMM":"E2","TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":"b","KENNZEICHEN":null}],"mitzeiten":[]})";
    const struct {
        const char* name;
        test::StandinReply heldDelete;
        const char* importedAgain;
    } cases[] = {
        // Answered by the rule alone: the service keeps the records and delivers them again.
        {"kept",
         {.path = "deldata.php", .status = 503, .holdMs = 60000},
         "2 Zeitensätze importiert"},
        // The service deletes, then holds its answer: the records exist only in ZEITDAT.
        {"deleted", {.path = "deldata.php", .holdMs = 60000}, "0 Zeitensätze importiert"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db_.exec("DELETE FROM ZEITERFA;\nDELETE FROM ZEITDAT;\n");
        Serve(scenario);
        service_->setReplies({c.heldDelete});
        {
            const auto run =
                program_.Start({"-g", "-z", "-v", "-fid", "17", "-pw", "geheim"}, Environment());
            ASSERT_TRUE(run->WaitForOutput("Start DelData", 30000));
            for (int i = 0; i < 500 && service_->requests().size() < 2; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            run->Kill();
            EXPECT_EQ(run->Wait().signal, SIGKILL);
        }
        EXPECT_EQ(db_.value("select count(*) from ZEITDAT"), "2");
        EXPECT_TRUE(Booked().empty());

        service_->clearReplies();
        const auto r = Run();
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_THAT(test::LogMessages(r.output), Contains(c.importedAgain));
        EXPECT_THAT(Booked(), ElementsAre(ElementsAre("E1", "2026-12-07", "8", "9"),
                                          ElementsAre("E2", "2026-12-07", "10", "11")));
        EXPECT_TRUE(Left().empty());
    }
}

// A run killed in the middle of the transfer: every record is either booked or still waiting,
// and the next run books the rest. None is booked twice, and none is refused as a collision
// with a booking of its own.
TEST_F(Transfer, RunKilledDuringTheTransferBooksEveryRecordOnce) {
    constexpr int kDays = 120;
    // The database is the program's alone while it runs, so the test learns how far the
    // transfer came from the log: behind the records of E1 (the run takes them by employee,
    // day and start) stands one of an employee without a shift, E1X, whose refusal is logged
    // once those records are booked.
    constexpr int kBefore = kDays;
    std::string sql;
    for (int e = 1; e <= 9; ++e)
        for (int d = 0; d < kDays; ++d)
            sql += "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM) VALUES ('E" +
                   std::to_string(e) + "', DATEADD(" + std::to_string(d) +
                   " DAY TO DATE '2026-01-05'), 8.0, 9.0, 'WART');\n";
    sql += Zeitdat("E1X", "2026-01-05", 8.0, 9.0);
    db_.exec(sql);
    const std::string total = db_.value("select count(*) from ZEITDAT where MINUMM <> 'E1X'");
    Serve();
    {
        const auto run =
            program_.Start({"-g", "-z", "-v", "-fid", "17", "-pw", "geheim"}, Environment());
        ASSERT_TRUE(run->WaitForOutput("Fehler Mit: E1X Zeit:2 ", 60000));
        run->Kill();
        run->Wait();
    }
    const int bookedBefore = std::stoi(db_.value("select count(*) from ZEITERFA"));
    const int waiting = std::stoi(db_.value("select count(*) from ZEITDAT where FEHLER is NULL"));
    EXPECT_GE(bookedBefore, kBefore);
    EXPECT_GE(bookedBefore + waiting, std::stoi(total));
    EXPECT_LT(bookedBefore, std::stoi(total)) << "the kill came after the transfer had ended";
    RecordProperty("bookedBeforeKill", bookedBefore);

    const auto r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(db_.value("select count(*) from ZEITERFA"), total);
    EXPECT_EQ(db_.value("select count(*) from ZEITERFA where ZEANFANG = 8 and ZEENDE = 9"), total);
    EXPECT_THAT(Left(), ElementsAre(ElementsAre("E1X", "2026-01-05", "8", "ZEIT(2)")));
}

// The records are booked in the order of employee, day and start, whatever order the table
// holds them in: of two that overlap, the earlier start is booked and the other refused, in
// every run on the same data.
TEST_F(Transfer, OverlappingRecordsAreBookedInTheOrderOfTheirStart) {
    // Written in the opposite order, which a fresh table returns them in when asked for none.
    db_.exec(Zeitdat("E2", "2026-12-08", 8.0, 9.0) + Zeitdat("E1", "2026-12-07", 9.0, 11.0) +
             Zeitdat("E1", "2026-12-07", 8.0, 10.0));
    const auto r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(Booked(), ElementsAre(ElementsAre("E1", "2026-12-07", "8", "10"),
                                      ElementsAre("E2", "2026-12-08", "8", "9")));
    EXPECT_THAT(Left(), ElementsAre(ElementsAre("E1", "2026-12-07", "9", "ZEIT(3)")));
}

// Each record is booked with the roster and shift of its own employee and day, whatever the
// record before it was: a record on day zero (1899-12-30, where a delivery of times without
// their date lands) has no roster entry and is refused, whether its employee has a roster on
// other days or none at all, also right behind a record that was booked.
TEST_F(Transfer, ARecordOnDayZeroIsRefusedWithoutTheShiftOfTheRecordBefore) {
    Serve(
        R"({"zeiten":[{"ANFANG":"07:00:00","ENDE":"09:00:00","MINUMM":"OHNE","TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":"ohne Datum","KENNZEICHEN":null}],"mitzeiten":[]})");
    db_.exec(Zeitdat("E1", "2026-12-07", 8.0, 9.0) + Zeitdat("E2", "1899-12-30", 8.0, 9.0) +
             Zeitdat("OHNE", "2026-12-07", 10.0, 11.0));
    const auto r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(test::LogMessages(r.output).back(), ::testing::EndsWith("OK=1 Fehler=3"));
    EXPECT_THAT(Booked(), ElementsAre(ElementsAre("E1", "2026-12-07", "8", "9")));
    // The mark is the one a lookup of that employee and day gives: no roster entry, and no
    // shift "" either.
    EXPECT_THAT(Left(), ElementsAre(ElementsAre("E2", "1899-12-30", "8", "ZEIT(2)"),
                                    ElementsAre("OHNE", "1899-12-30", "7", "ZEIT(2)"),
                                    ElementsAre("OHNE", "2026-12-07", "10", "ZEIT(2)")));
}

// The shifts read ahead with a record's day end at the last day a date can hold: records of the
// last month of the calendar are booked like any other, and so are the records after them.
TEST_F(Transfer, RecordsOnTheLastValidDaysAreBookedAndStopNoOther) {
    db_.exec(Zeitdat("E1", "9999-12-01", 8.0, 9.0) + Zeitdat("E1", "9999-12-31", 8.0, 9.0) +
             Zeitdat("E2", "9999-12-31", 22.0, 24.0) + Zeitdat("E3", "2026-12-07", 8.0, 9.0));
    const auto r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(test::LogMessages(r.output).back(), ::testing::EndsWith("OK=4 Fehler=0"));
    EXPECT_THAT(Booked(), ElementsAre(ElementsAre("E1", "9999-12-01", "8", "9"),
                                      ElementsAre("E1", "9999-12-31", "8", "9"),
                                      ElementsAre("E2", "9999-12-31", "22", "24"),
                                      ElementsAre("E3", "2026-12-07", "8", "9")));
    EXPECT_TRUE(Left().empty());
}

// A record with an empty employee number (which has a roster here) and a span of no length
// books no row; it is booked once and its raw row deleted, not counted as booked again in every
// run.
TEST_F(Transfer, ARecordOfAnEmptyEmployeeNumberIsBookedOnceAndGone) {
    db_.exec(
        "INSERT INTO DIENSTPL (DPMINUMM, DPDATUM, DPSCHICHT) VALUES ('', '2026-01-01', "
        "'TAG');\n" +
        Zeitdat("", "2026-12-07", 8.0, 8.0) + Zeitdat("E1", "2026-12-07", 8.0, 9.0));
    auto r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(test::LogMessages(r.output).back(), ::testing::EndsWith("OK=2 Fehler=0"));
    EXPECT_TRUE(Left().empty());
    EXPECT_THAT(Booked(), ElementsAre(ElementsAre("E1", "2026-12-07", "8", "9")));

    r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(test::LogMessages(r.output).back(), ::testing::EndsWith("OK=0 Fehler=0"));
}

// ---- Faults in the middle of a record ---------------------------------------------------

// Three records in the order the transfer meets them (by employee): one refused for want of a
// roster entry, one cut at the shift's overtime boundary into two segments (8-16, 16-17), one of
// a single segment.
std::string ThreeRecords() {
    return Zeitdat("E0", "2026-12-07", 8.0, 9.0) + Zeitdat("E1", "2026-12-07", 8.0, 17.0) +
           Zeitdat("E2", "2026-12-07", 8.0, 9.0);
}

class Faults : public Transfer {
  protected:
    void SetUp() override {
        Transfer::SetUp();
        db_.exec("CREATE EXCEPTION INJECTED 'eingeschleuster Fehler';\n");
    }

    void Reset(const std::string& trigger) {
        db_.exec("DELETE FROM ZEITERFA;\nDELETE FROM ZEITDAT;\n" + ThreeRecords() + trigger);
    }

    // After any run, whatever stopped it: each record is wholly booked and gone, or not booked
    // at all and still there.
    void ExpectNothingHalfBooked() const {
        const struct {
            const char* minumm;
            const char* segments;
        } records[] = {{"E1", "2"}, {"E2", "1"}};
        for (const auto& rec : records) {
            SCOPED_TRACE(rec.minumm);
            const std::string m = std::string("'") + rec.minumm + "'";
            const std::string booked =
                db_.value("select count(*) from ZEITERFA where ZEMINUMM = " + m);
            const std::string raw = db_.value("select count(*) from ZEITDAT where MINUMM = " + m);
            if (booked == "0")
                EXPECT_EQ(raw, "1");
            else
                EXPECT_EQ(std::make_pair(booked, raw),
                          std::make_pair(std::string(rec.segments), std::string("0")));
        }
    }

    // After the rerun: every record booked exactly once, nothing left but the true refusal.
    void ExpectEachBookedOnce() const {
        EXPECT_THAT(Booked(), ElementsAre(ElementsAre("E1", "2026-12-07", "8", "16"),
                                          ElementsAre("E1", "2026-12-07", "16", "17"),
                                          ElementsAre("E2", "2026-12-07", "8", "9")));
        EXPECT_THAT(Left(), ElementsAre(ElementsAre("E0", "2026-12-07", "8", "ZEIT(2)")));
    }
};

// A database refusal at each point of a record's booking. Nothing of the record is booked;
// it is marked ZEIT(5) with the database's reason logged, so that the cause is seen to, and the
// run goes on with the next. A mark the database refuses too leaves the record unmarked, logged,
// and the run ends as a failure. Once the cause is gone, the next run books it.
TEST_F(Faults, AnErrorAtAnyPointOfABookingLeavesNoPartOfIt) {
    const struct {
        const char* point;
        const char* trigger;
        int exitCode;
        const char* markOfE1;
    } cases[] = {
        {"second segment",
         "CREATE TRIGGER FAULT_AT FOR ZEITERFA BEFORE INSERT AS BEGIN IF (NEW.ZEANFANG = 16) "
         "THEN EXCEPTION INJECTED; END;\n",
         0, "ZEIT(5)"},
        {"delete of the raw record",
         "CREATE TRIGGER FAULT_AT FOR ZEITDAT BEFORE DELETE AS BEGIN IF (OLD.MINUMM = 'E1') "
         "THEN EXCEPTION INJECTED; END;\n",
         0, "ZEIT(5)"},
        {"error mark",
         "CREATE TRIGGER FAULT_AT FOR ZEITDAT BEFORE UPDATE AS BEGIN EXCEPTION INJECTED; END;\n", 3,
         "<NULL>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point);
        Reset(c.trigger);
        const auto r = Run();
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        ExpectNothingHalfBooked();
        // Refused by the database on its way in or out, E1 has nothing booked; a refused mark
        // concerns E0 only.
        EXPECT_EQ(db_.value("select count(*) from ZEITERFA where ZEMINUMM = 'E1'"),
                  c.exitCode == 0 ? "0" : "2");
        const auto messages = test::LogMessages(r.output);
        if (c.exitCode == 0) {
            EXPECT_EQ(db_.value("select FEHLER from ZEITDAT where MINUMM = 'E1'"), c.markOfE1);
            EXPECT_THAT(messages, Contains("Fehler Mit: E1 Zeit:5 "));
            EXPECT_THAT(messages, Contains(::testing::HasSubstr("eingeschleuster Fehler")));
            EXPECT_THAT(Booked(), Contains(ElementsAre("E2", "2026-12-07", "8", "9")));
        } else {
            // The others are booked all the same.
            EXPECT_THAT(Left(), ElementsAre(ElementsAre("E0", "2026-12-07", "8", "<NULL>")));
            EXPECT_THAT(messages, Contains(::testing::AllOf(
                                      ::testing::StartsWith("Nicht übergeleitet Mit: E0 "),
                                      ::testing::HasSubstr("ZEIT(2) wurde abgewiesen"))));
        }

        // The cause is mended and, where the record was marked, its mark cleared.
        db_.exec(
            "DROP TRIGGER FAULT_AT;\nUPDATE ZEITDAT SET FEHLER = NULL WHERE FEHLER = "
            "'ZEIT(5)';\n");
        const auto again = Run();
        EXPECT_EQ(again.exitCode, 0) << again.output;
        ExpectEachBookedOnce();
    }
}

// A run killed inside a record's booking: between its two segments, and between its last
// segment and the deletion of its raw record. A trigger that never returns holds the program
// at that point; the refusal logged for the record before tells that it has got there, and the
// processor time it then burns, that it is inside the trigger.
TEST_F(Faults, ARunKilledInsideABookingLeavesNoPartOfIt) {
    const struct {
        const char* point;
        const char* trigger;
    } cases[] = {
        {"between two segments",
         "CREATE TRIGGER HANG_AT FOR ZEITERFA BEFORE INSERT AS BEGIN IF (NEW.ZEANFANG = 16) THEN "
         "WHILE (1 = 1) DO BEGIN END END;\n"},
        {"before the delete of the raw record",
         "CREATE TRIGGER HANG_AT FOR ZEITDAT BEFORE DELETE AS BEGIN IF (OLD.MINUMM = 'E1') THEN "
         "WHILE (1 = 1) DO BEGIN END END;\n"},
    };
    Serve();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point);
        Reset(c.trigger);
        {
            const auto run =
                program_.Start({"-g", "-z", "-v", "-fid", "17", "-pw", "geheim"}, Environment());
            ASSERT_TRUE(run->WaitForOutput("Fehler Mit: E0 Zeit:2 ", 60000));
            ASSERT_TRUE(run->WaitForBusy(50, 60000));
            run->Kill();
            EXPECT_EQ(run->Wait().signal, SIGKILL);
        }
        ExpectNothingHalfBooked();
        EXPECT_EQ(db_.value("select count(*) from ZEITERFA"), "0");
        EXPECT_EQ(db_.value("select count(*) from ZEITDAT where FEHLER is NULL"), "2");

        db_.exec("DROP TRIGGER HANG_AT;\n");
        const auto again = Run();
        EXPECT_EQ(again.exitCode, 0) << again.output;
        ExpectEachBookedOnce();
    }
}

// Another user holds the raw record of E1 (a lock the program waits for in vain): that record
// is undone and left unmarked, the others are booked, and the run ends as a failure after its
// end line. The next run books it.
TEST_F(Faults, ARecordHeldByAnotherUserIsLeftForTheNextRun) {
    db_.exec(ThreeRecords());
    fb::Connection other;
    db_.configure(other);
    other.connect();
    auto holder = std::make_unique<fb::Transaction>(other);
    fb::Query(other, "UPDATE ZEITDAT SET BEMERKUNG = 'in Arbeit' WHERE MINUMM = 'E1'").execute();

    fb::Connection connection;
    db_.configure(connection);
    connection.setLockTimeout(1);
    std::vector<std::string> logged;
    const TLogString log = [&](const std::string& message) { logged.push_back(message); };
    RunCounts counts;
    TransferRun run(connection, log, counts);
    try {
        const fb::Connection::Scope connected(connection);
        run.DoZeitdatUeberleiten();
        ADD_FAILURE() << "the run ended as a success";
    } catch (const EFirebirdError& e) {
        EXPECT_EQ(e.fault(), DatabaseFault::Transient);
        EXPECT_THAT(e.what(), ::testing::StartsWith("1 Zeitensatz nicht übergeleitet, sie "
                                                    "bleiben für den nächsten Lauf: "));
    }
    holder.reset();
    other.disconnect();

    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged[1], "Fehler Mit: E0 Zeit:2 ");
    EXPECT_THAT(logged[2], ::testing::StartsWith("Nicht übergeleitet Mit: E1 Datum: "));
    EXPECT_THAT(logged[2], ::testing::HasSubstr("lock"));
    EXPECT_THAT(logged[2], ::testing::HasSubstr("(Tabelle ZEITDAT)")) << "the table held";
    EXPECT_THAT(logged[3], ::testing::EndsWith("Ende Zeitdat überleiten OK=1 Fehler=1"));
    EXPECT_THAT(Booked(), ElementsAre(ElementsAre("E2", "2026-12-07", "8", "9")));
    EXPECT_THAT(Left(), ElementsAre(ElementsAre("E0", "2026-12-07", "8", "ZEIT(2)"),
                                    ElementsAre("E1", "2026-12-07", "8", "<NULL>")));

    const auto again = Run();
    EXPECT_EQ(again.exitCode, 0) << again.output;
    ExpectEachBookedOnce();
}

// The attachment is shut down from outside while the run goes on (here right after the first
// record's refusal was logged): the run stops at once, and nothing of the record it was on is
// booked or marked.
TEST_F(Faults, ALostConnectionEndsTheRunAtOnce) {
    db_.exec(ThreeRecords());
    fb::Connection connection;
    db_.configure(connection);
    fb::Connection other;
    db_.configure(other);
    other.connect();
    fb::Query shutDown(other, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID");
    std::vector<std::string> logged;
    const TLogString log = [&](const std::string& message) {
        logged.push_back(message);
        if (message == "Fehler Mit: E0 Zeit:2 ")
            shutDown.execute();
    };
    RunCounts counts;
    TransferRun run(connection, log, counts);
    try {
        const fb::Connection::Scope connected(connection);
        fb::Query id(connection, "select CURRENT_CONNECTION from RDB$DATABASE");
        id.open();
        shutDown.setInteger("ID", id.field(std::size_t{0}).asInteger());
        id.close();
        run.DoZeitdatUeberleiten();
        ADD_FAILURE() << "the run ended as a success";
    } catch (const EFirebirdError& e) {
        EXPECT_EQ(e.fault(), DatabaseFault::ConnectionLost) << e.what();
    }
    other.disconnect();
    // Whether the loss shows on reading the next record or inside its booking, nothing after
    // it is tried and no end line is written.
    EXPECT_THAT(logged, ::testing::Not(::testing::Contains(::testing::HasSubstr("E2"))));
    EXPECT_THAT(logged, ::testing::Not(::testing::Contains(::testing::HasSubstr("Ende"))));
    EXPECT_TRUE(Booked().empty());
    EXPECT_THAT(Left(), ElementsAre(ElementsAre("E0", "2026-12-07", "8", "ZEIT(2)"),
                                    ElementsAre("E1", "2026-12-07", "8", "<NULL>"),
                                    ElementsAre("E2", "2026-12-07", "8", "<NULL>")));

    const auto again = Run();
    EXPECT_EQ(again.exitCode, 0) << again.output;
    ExpectEachBookedOnce();
}

// ---- Faults that are not the record's own ------------------------------------------------

// A small file system of the test's own (tmpfs, which only root may mount) under its temporary
// directory, unmounted with the object; a file that fills it makes the engine's writes fail
// with "No space left on device".
class SmallDisk {
  public:
    explicit SmallDisk(const std::string& dir) : dir_(dir) {
        std::filesystem::create_directories(dir_);
        mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=16m,mode=0700") == 0;
    }
    ~SmallDisk() {
        if (mounted_)
            ::umount2(dir_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& dir() const { return dir_; }

    // Fills the disk, then uses up the free pages inside the database file too (one committed
    // row at a time until the engine cannot get another page), so that the next page any
    // table needs must grow the file.
    void Fill(const test::TestDatabase& db) const {
        {
            std::ofstream filler(dir_ + "/filler", std::ios::binary);
            const std::string block(1 << 16, '\0');
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
                ;
        }
        EXPECT_THROW(db.exec("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 100000) DO "
                             "BEGIN IN AUTONOMOUS TRANSACTION DO INSERT INTO JUNK VALUES "
                             "(RPAD('', 1000, UUID_TO_CHAR(GEN_UUID()))); I = I + 1; END END;\n"),
                     EFirebirdError);
    }
    void Free() const { std::filesystem::remove(dir_ + "/filler"); }

  private:
    std::string dir_;
    bool mounted_ = false;
};

// The disk runs full during the download and during the transfer run. Neither fault is the
// records': the download stores nothing and sends no delete request, the transfer run stops at
// once and marks nothing; each record is wholly booked or not at all, and once there is room
// again the next runs store and book every record exactly once.
TEST(DiskFull, NothingIsMarkedAndEveryRecordIsBookedOnceThereIsRoom) {
    const test::TempDir temp;
    const SmallDisk disk(temp.file("disk"));
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs (needs root)";
    const test::TestDatabase db(disk.dir());
    db.exec(std::string(kWorkshop) + "CREATE TABLE JUNK (X VARCHAR(1000));\n");
    std::string zeiten;
    for (int e = 1; e <= 9; ++e)
        for (int d = 0; d < 60; ++d) {
            const TDateTime day = EncodeDate(2026, 1, 5) + d;
            const DateTimeParts p = DecodeDateTime(day);
            char date[16];
            std::snprintf(date, sizeof date, "%04d-%02d-%02d", p.year, p.month, p.day);
            zeiten += std::string(zeiten.empty() ? "" : ",") + R"({"ANFANG":")" + date +
                      R"( 08:00:00","ENDE":")" + date + R"( 17:00:00","MINUMM":"E)" +
                      std::to_string(e) +
                      R"(","TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":"Tag )" +
                      std::to_string(d) + R"(","KENNZEICHEN":null})";
        }
    constexpr int kRecords = 9 * 60;
    test::StandinService service(
        test::StandinOptions{.scenario = R"({"zeiten":[)" + zeiten + R"(],"mitzeiten":[]})"});
    const test::InstalledProgram program(db.path());
    auto env = service.clientEnvironment();
    env["LC_ALL"] = "C";
    const auto run = [&](std::vector<std::string> switches) {
        switches.insert(switches.end(), {"-v", "-fid", "17", "-pw", "geheim"});
        return program.Run(switches, env);
    };
    const auto deletes = [&] {
        int n = 0;
        for (const auto& r : service.requests())
            n += r.path == "/deldata.php";
        return n;
    };
    const auto count = [&](const std::string& select) { return std::stoi(db.value(select)); };

    // A full disk counts as a fault that may pass (exit code 75): nothing is marked.
    disk.Fill(db);
    auto r = run({"-g", "-z"});
    EXPECT_EQ(r.exitCode, 75) << r.output;
    EXPECT_THAT(r.output, ::testing::HasSubstr("No space left on device"));
    EXPECT_EQ(deletes(), 0);
    EXPECT_EQ(count("select count(*) from ZEITDAT"), 0);
    EXPECT_FALSE(std::filesystem::exists(program.StateDirectory()));

    disk.Free();
    r = run({"-g"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(deletes(), 1);
    ASSERT_EQ(count("select count(*) from ZEITDAT"), kRecords);

    disk.Fill(db);
    r = run({"-g", "-z"});
    EXPECT_EQ(r.exitCode, 75) << r.output;
    EXPECT_THAT(test::LogMessages(r.output),
                Contains(::testing::AllOf(::testing::StartsWith("Nicht übergeleitet Mit: "),
                                          ::testing::HasSubstr("No space left on device"))));
    EXPECT_THAT(r.output, ::testing::Not(::testing::HasSubstr("Ende Zeitdat überleiten")));
    EXPECT_EQ(count("select count(*) from ZEITDAT where FEHLER is not null"), 0);
    const int booked = count("select count(*) from ZEITERFA") / 2;
    EXPECT_LT(booked, kRecords) << "the disk did not run full";
    EXPECT_EQ(booked + count("select count(*) from ZEITDAT"), kRecords);
    // Each record is booked whole (8-16 and 16-17) and gone, or not booked and still there.
    EXPECT_EQ(count("select count(*) from ZEITDAT d where exists (select 1 from ZEITERFA e "
                    "where e.ZEMINUMM = d.MINUMM and e.ZEAUFZDAT = d.DATUM)"),
              0);
    EXPECT_EQ(count("select count(*) from (select ZEMINUMM, ZEAUFZDAT from ZEITERFA group by "
                    "ZEMINUMM, ZEAUFZDAT having count(*) <> 2)"),
              0);

    disk.Free();
    r = run({"-g", "-z"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(count("select count(*) from ZEITDAT"), 0);
    EXPECT_EQ(count("select count(*) from ZEITERFA where ZEANFANG = 8 and ZEENDE = 16"), kRecords);
    EXPECT_EQ(count("select count(*) from ZEITERFA where ZEANFANG = 16 and ZEENDE = 17"), kRecords);
    EXPECT_EQ(count("select count(*) from ZEITERFA"), 2 * kRecords);
}

// Another user has stored an entry at the very start that a record books, and not committed
// it: the collision check cannot see it, and the insert waits for it in vain and finds the key
// taken. That is no fault of the record, which is left unmarked and booked by the next run. A
// start that a committed entry holds (one of no length, which the collision check lets pass)
// is the record's own fault: ZEIT(5). Two attachments at once need the server.
TEST(TransferOnServer, AStartHeldByAnotherUsersUncommittedEntryIsLeftForTheNextRun) {
    const auto db = test::TestDatabase::OnTestServer();
    if (!db)
        GTEST_SKIP()
            << "no local Firebird server (tools/firebird-server.sh, ZEITSYNC_TEST_SERVER_DB)";
    db->exec(std::string(kWorkshop) + Zeitdat("E1", "2026-12-07", 8.0, 9.0) +
             Zeitdat("E2", "2026-12-07", 8.0, 9.0) + Zeitdat("E3", "2026-12-07", 8.0, 9.0) +
             "INSERT INTO ZEITERFA (ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZEENDE, ZETARMTAT) "
             "VALUES ('E2', '2026-12-07', 8.0, 8.0, 'WART');\n");
    fb::Connection other;
    db->configure(other);
    other.connect();
    auto holder = std::make_unique<fb::Transaction>(other);
    fb::Query(other,
              "INSERT INTO ZEITERFA (ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZEENDE, ZETARMTAT) VALUES "
              "('E1', '2026-12-07', 8.0, 8.5, 'WART')")
        .execute();

    const test::InstalledProgram program;
    program.WriteFirmenIni(db->firmenIni());
    const test::StandinService service;
    auto env = service.clientEnvironment();
    env["LC_ALL"] = "C";
    const std::vector<std::string> args{"-g", "-z", "-v", "-fid", "17", "-pw", "geheim"};
    const auto left = [&] {
        return db->rows("select MINUMM, FEHLER from ZEITDAT order by MINUMM");
    };
    // The other user's entry may be committed or undone by the next run: exit code 75.
    const auto r = program.Run(args, env);
    EXPECT_EQ(r.exitCode, 75) << r.output;
    const auto messages = test::LogMessages(r.output);
    EXPECT_THAT(messages, Contains(::testing::AllOf(
                              ::testing::StartsWith("Nicht übergeleitet Mit: E1 Datum: "),
                              ::testing::HasSubstr("noch nicht gespeicherten Eintrag"))));
    EXPECT_THAT(messages, Contains("Fehler Mit: E2 Zeit:5 "));
    EXPECT_THAT(messages.back(), ::testing::StartsWith("EFirebirdError: 1 Zeitensatz nicht "
                                                       "übergeleitet"));
    EXPECT_EQ(left(), (Rows{{"E1", "<NULL>"}, {"E2", "ZEIT(5)"}}));

    holder->rollback();
    other.disconnect();
    const auto again = program.Run(args, env);
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(left(), (Rows{{"E2", "ZEIT(5)"}}));
    EXPECT_EQ(db->rows("select ZEMINUMM, ZEANFANG, ZEENDE from ZEITERFA order by ZEMINUMM, "
                       "ZEANFANG, ZEENDE"),
              (Rows{{"E1", "8", "9"}, {"E2", "8", "8"}, {"E3", "8", "9"}}));
}

}  // namespace
}  // namespace zs
