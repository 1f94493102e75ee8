// The program against a real Firebird server, through the real executable: one lock per
// database whatever name reaches it, and a server that stops answering holds no run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <unistd.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbQuery.h"
#include "platform/firebird/FbTransaction.h"
#include "support/InstalledProgram.h"
#include "support/ServerDatabase.h"
#include "support/StandinService.h"
#include "support/Workshop.h"

namespace zs {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Env = std::map<std::string, std::string>;

// One span E1 can book: Monday 2026-12-07, 08:00 to 10:00 on the day shift.
constexpr const char* kOneSpan =
    R"({"zeiten":[{"ANFANG":"2026-12-07 08:00:00","ENDE":"2026-12-07 10:00:00","MINUMM":"E1",)"
    R"("TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":null,"KENNZEICHEN":null}],)"
    R"("mitzeiten":[]})";

class DatabaseServer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = test::ServerDatabase::Unavailable(); !why.empty())
            GTEST_SKIP() << why;
        db_.emplace();
        db_->exec(test::kOneEmployeeWorkshop);
        program_.WriteFirmenIni(db_->FirmenIni("localhost", 1) + db_->FirmenIni("127.0.0.1", 2));
    }

    Env Environment(Env more = {}) const {
        auto env = service_.clientEnvironment();
        env.insert(more.begin(), more.end());
        return env;
    }

    std::unique_ptr<test::BackgroundProcess> Start(std::vector<std::string> args,
                                                   const Env& env) const {
        args.insert(args.end(), {"-v", "-fid", "17", "-pw", "geheim"});
        return program_.Start(args, env);
    }

    // The attachment that runs a statement containing `text` on the server, once one does;
    // "<NULL>" when none has within a minute.
    std::string WaitForStatement(const std::string& text) const {
        std::string attachment = "<NULL>";
        for (int i = 0; i < 1'200 && attachment == "<NULL>"; ++i) {
            if (i > 0)
                usleep(50'000);
            attachment = db_->value(
                "select min(MON$ATTACHMENT_ID) from MON$STATEMENTS where MON$STATE = 1 and "
                "MON$ATTACHMENT_ID <> CURRENT_CONNECTION and MON$SQL_TEXT containing '" +
                text + "'");
        }
        return attachment;
    }

    // Whether the server let go of `attachment` within a minute.
    bool WaitUntilDetached(const std::string& attachment) const {
        for (int i = 0; i < 1'200; ++i) {
            if (db_->value("select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID = " +
                           attachment) == "0")
                return true;
            usleep(50'000);
        }
        return false;
    }

    int Requests(const std::string& path) const {
        int n = 0;
        for (const auto& r : service_.requests())
            n += r.path == path;
        return n;
    }

    std::optional<test::ServerDatabase> db_;
    test::InstalledProgram program_;
    test::StandinService service_{test::StandinOptions{.scenario = kOneSpan}};
};

// "localhost" and "127.0.0.1" lock files of different names; what the server reports about
// the database is one.
TEST_F(DatabaseServer, TwoNamesOfOneDatabaseExcludeEachOther) {
    service_.setReplies({{.path = "getdata4.php", .holdMs = 60'000}});
    auto first = Start({"-g", "-z", "-fnr", "1"}, Environment());
    ASSERT_TRUE(first->WaitForOutput("Start GetData", 60'000));
    for (const char* job : {"-g", "-s"}) {
        const auto second =
            program_.Run({job, "-fnr", "2", "-fid", "17", "-pw", "geheim"}, Environment());
        EXPECT_EQ(second.exitCode, 4) << second.output;
        EXPECT_THAT(second.output,
                    StartsWith("Ein anderer Lauf arbeitet schon mit der Datenbank " + db_->path() +
                               " (dieselbe Datenbank unter anderem Namen) (Sperre "));
    }
    EXPECT_EQ(service_.requests().size(), 1u);
    // -check finds the run's lock under the other name as well.
    const auto check = program_.Run({"-check", "-fnr", "2", "-fid", "17", "-pw", "geheim"},
                                    {{"ZEITSYNC_SERVICE_URL", "https://127.0.0.1:9/"}});
    EXPECT_THAT(check.output, HasSubstr("\r\nOK      Laufsperre in " + program_.LockPlace() +
                                        ": ein anderer Lauf arbeitet gerade "
                                        "(mit derselben Datenbank unter anderem Namen)\r\n"));
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait().exitCode, 128 + SIGTERM);
    service_.clearReplies();
    const auto after =
        program_.Run({"-g", "-z", "-fnr", "2", "-fid", "17", "-pw", "geheim"}, Environment());
    EXPECT_EQ(after.exitCode, 0) << after.output;
    EXPECT_EQ(db_->value("select count(*) from ZEITERFA"), "1");
}

TEST_F(DatabaseServer, AServerThatDoesNotAnswerTheConnectEndsTheRun) {
    if (test::ServerDatabase::ServerPid() <= 0)
        GTEST_SKIP() << "the private server's process id is unknown (ZEITSYNC_TEST_SERVER_PID)";
    test::StoppedServer stopped(test::ServerDatabase::ServerPid());
    const auto r = program_.Run({"-g", "-fid", "17", "-pw", "geheim"},
                                Environment({{"ZEITSYNC_DB_CONNECT_TIMEOUT", "2"}}));
    stopped.Continue();
    EXPECT_EQ(r.exitCode, 3) << r.output;
    const auto lines = test::LogMessages(r.output);
    ASSERT_EQ(lines.size(), 2u) << r.output;
    EXPECT_THAT(lines[0], StartsWith("EFirebirdError: "));
    EXPECT_EQ(lines[1],
              "Hinweis: Der Datenbankserver localhost hat in 2 s nicht geantwortet "
              "(Grenze: ZEITSYNC_DB_CONNECT_TIMEOUT)");
    EXPECT_EQ(Requests("/getdata4.php"), 0);
}

// The Firebird client keeps waiting through a signal; after the grace time the run ends
// anyway, leaves its lines and its summary, and gives up its lock.
TEST_F(DatabaseServer, AStopEndsARunThatWaitsForAStoppedServer) {
    if (test::ServerDatabase::ServerPid() <= 0)
        GTEST_SKIP() << "the private server's process id is unknown (ZEITSYNC_TEST_SERVER_PID)";
    const std::string summary = program_.Directory() + "/lauf.json";
    const std::string graceLine =
        "Hinweis: Der Lauf wartete noch (auf die Datenbank oder den Dienst) und wurde 5 s nach "
        "dem Signal beendet; jede Arbeitseinheit ist ganz oder gar nicht gespeichert";
    // Waiting for the connect, with no time-out of its own worth speaking of; and in the middle
    // of the run, once the download is stored and the delete request answered.
    for (const bool midRun : {false, true}) {
        service_.clearReplies();
        std::optional<test::StoppedServer> stopped;
        std::unique_ptr<test::BackgroundProcess> run;
        if (!midRun) {
            stopped.emplace(test::ServerDatabase::ServerPid());
            run = Start({"-g", "-z", "-summary", summary},
                        Environment({{"ZEITSYNC_DB_CONNECT_TIMEOUT", "3600"}}));
            usleep(500'000);
        } else {
            service_.setReplies({{.path = "deldata.php", .holdMs = 1'000}});
            run = Start({"-g", "-z", "-summary", summary}, Environment());
            ASSERT_TRUE(run->WaitForOutput("Start DelData", 60'000));
            stopped.emplace(test::ServerDatabase::ServerPid());
            ASSERT_TRUE(run->WaitForOutput("Fertig DelData", 60'000));
            usleep(500'000);
        }
        run->Signal(SIGTERM);
        const auto r = run->Wait();
        stopped.reset();
        EXPECT_EQ(r.exitCode, 143) << r.output;
        const auto lines = test::LogMessages(r.output);
        ASSERT_GE(lines.size(), 2u) << r.output;
        EXPECT_EQ(lines[lines.size() - 2], "EStopped: Lauf durch SIGTERM abgebrochen");
        EXPECT_EQ(lines.back(), graceLine);
        rapidjson::Document document;
        document.Parse(test::ReadFile(summary).c_str());
        ASSERT_FALSE(document.HasParseError()) << test::ReadFile(summary);
        EXPECT_EQ(document["exitCode"].GetInt(), 143);
        EXPECT_EQ(document["counts"]["recordsImported"].GetUint64(), midRun ? 1u : 0u);
    }
    // What was stored stayed stored; the record waits for the next run, and the lock is free.
    EXPECT_EQ(db_->value("select count(*) from ZEITDAT"), "1");
    EXPECT_EQ(db_->value("select count(*) from ZEITERFA"), "0");
    service_.clearReplies();
    const auto next = program_.Run({"-g", "-z", "-fid", "17", "-pw", "geheim"}, Environment());
    EXPECT_EQ(next.exitCode, 0) << next.output;
    EXPECT_EQ(db_->value("select count(*) from ZEITERFA"), "1");
}

// A stop while the run waits for a row another attachment holds is a stop, not a failure.
TEST_F(DatabaseServer, AStopDuringALockWaitEndsWithTheStopsExitCode) {
    db_->exec(
        "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM) VALUES "
        "('E1', '2026-12-07', 8.0, 10.0, 'WART');");
    fb::Connection other;
    db_->configure(other);
    other.connect();
    fb::Transaction holding(other);
    fb::Query(other, "update ZEITDAT set ENDE = ENDE where MINUMM = 'E1'").execute();

    // Nothing to download: the transfer run meets the held row at once. It is stopped once its
    // deletion of the row is under way on the server, which it cannot pass while the row is held.
    const test::StandinService empty;
    auto run = Start({"-g", "-z"}, empty.clientEnvironment());
    const std::string waiting = WaitForStatement("DELETE FROM ZEITDAT");
    ASSERT_NE(waiting, "<NULL>") << run->Wait().output;
    run->Signal(SIGTERM);
    const auto r = run->Wait();
    EXPECT_EQ(r.exitCode, 143) << r.output;
    EXPECT_THAT(r.output, HasSubstr("EStopped: Lauf durch SIGTERM abgebrochen"));
    // The server goes on with a statement of a process that is gone until it notices the closed
    // connection; released before then, the row would let the statement finish and commit.
    ASSERT_TRUE(WaitUntilDetached(waiting));
    holding.rollback();
    other.disconnect();
    EXPECT_EQ(db_->value("select count(*) from ZEITERFA"), "0");
}

}  // namespace
}  // namespace zs
