// End-to-end runs of the transfer run: the real zeitsync books the raw time records of an
// embedded database after a download from the local stand-in service.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Errors.h"
#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbQuery.h"
#include "platform/firebird/FbTransaction.h"
#include "support/InstalledProgram.h"
#include "support/StandinService.h"
#include "support/TestDatabase.h"
#include "sync/TransferRun.h"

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
    // transfer came from the log: behind the first kBefore records stands one of an employee
    // without a shift, whose refusal is logged once those records are booked. The rows of a
    // freshly filled table are visited in the order they were written.
    constexpr int kBefore = 100;
    std::string sql;
    int n = 0;
    for (int e = 1; e <= 9; ++e)
        for (int d = 0; d < kDays; ++d) {
            sql += "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM) VALUES ('E" +
                   std::to_string(e) + "', DATEADD(" + std::to_string(d) +
                   " DAY TO DATE '2026-01-05'), 8.0, 9.0, 'WART');\n";
            if (++n == kBefore)
                sql += Zeitdat("OHNE", "2026-01-05", 8.0, 9.0);
        }
    db_.exec(sql);
    const std::string total = db_.value("select count(*) from ZEITDAT where MINUMM <> 'OHNE'");
    Serve();
    {
        const auto run =
            program_.Start({"-g", "-z", "-v", "-fid", "17", "-pw", "geheim"}, Environment());
        ASSERT_TRUE(run->WaitForOutput("Fehler Mit: OHNE Zeit:2 ", 60000));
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
    EXPECT_THAT(Left(), ElementsAre(ElementsAre("OHNE", "2026-01-05", "8", "ZEIT(2)")));
}

// ---- Faults in the middle of a record ---------------------------------------------------

// Three records in the order the transfer meets them: one refused for want of a roster entry,
// one cut at the shift's overtime boundary into two segments (8-16, 16-17), one of a single
// segment.
std::string ThreeRecords() {
    return Zeitdat("OHNE", "2026-12-07", 8.0, 9.0) + Zeitdat("E1", "2026-12-07", 8.0, 17.0) +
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
        EXPECT_THAT(Left(), ElementsAre(ElementsAre("OHNE", "2026-12-07", "8", "ZEIT(2)")));
    }
};

// A database error at each point of a record's booking. The record either stays behind
// unbooked (marked when the booking itself failed, so that the cause is seen to; unmarked when
// the run ended) and nothing of it is booked; once the cause is gone, the next run books it.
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
         3, "<NULL>"},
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
        EXPECT_EQ(db_.value("select count(*) from ZEITERFA where ZEMINUMM = 'E1'"), "0");
        if (c.exitCode == 0)
            EXPECT_EQ(db_.value("select FEHLER from ZEITDAT where MINUMM = 'E1'"), c.markOfE1);
        else
            EXPECT_EQ(db_.value("select count(*) from ZEITDAT where FEHLER is NULL and "
                                "MINUMM <> 'OHNE'"),
                      "2");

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
            ASSERT_TRUE(run->WaitForOutput("Fehler Mit: OHNE Zeit:2 ", 60000));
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
        EXPECT_THAT(e.what(), ::testing::StartsWith("1 Zeitensätze nicht übergeleitet, sie "
                                                    "bleiben für den nächsten Lauf: "));
    }
    holder.reset();
    other.disconnect();

    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged[1], "Fehler Mit: OHNE Zeit:2 ");
    EXPECT_THAT(logged[2], ::testing::StartsWith("Nicht übergeleitet Mit: E1 Datum: "));
    EXPECT_THAT(logged[2], ::testing::HasSubstr("lock"));
    EXPECT_THAT(logged[3], ::testing::EndsWith("Ende Zeitdat überleiten OK=1 Fehler=1"));
    EXPECT_THAT(Booked(), ElementsAre(ElementsAre("E2", "2026-12-07", "8", "9")));
    EXPECT_THAT(Left(), ElementsAre(ElementsAre("E1", "2026-12-07", "8", "<NULL>"),
                                    ElementsAre("OHNE", "2026-12-07", "8", "ZEIT(2)")));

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
        if (message == "Fehler Mit: OHNE Zeit:2 ")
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
    EXPECT_THAT(Left(), ElementsAre(ElementsAre("E1", "2026-12-07", "8", "<NULL>"),
                                    ElementsAre("E2", "2026-12-07", "8", "<NULL>"),
                                    ElementsAre("OHNE", "2026-12-07", "8", "ZEIT(2)")));

    const auto again = Run();
    EXPECT_EQ(again.exitCode, 0) << again.output;
    ExpectEachBookedOnce();
}

}  // namespace
}  // namespace zs
