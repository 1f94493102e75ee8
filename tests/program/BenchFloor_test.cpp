// The benchmark's floor (tools/bench/floor.cpp) is only a fair measure when it runs what the
// program ran: replaying a traced download and transfer on a second, identical database must
// leave the same rows and take the same transactions.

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

using ::testing::HasSubstr;

// 2026-12-07 is a Monday: a day span with a remark (a blob) and an order without its offer
// (refused at booking, ZEIT(5)), a night span split at midnight whose Tuesday part has no
// shift (ZEIT(2)), an employee without a roster entry (ZEIT(2)), a span ending before it
// starts (refused at download), and a start state.
constexpr const char* kScenario =
    R"({"zeiten":[)"
    R"({"ANFANG":"2026-12-07 06:52:00","ENDE":"2026-12-07 16:08:00","MINUMM":"E1","TANUMM":"WART","OFNUMM":null,"ANUMM":"A1","BEMERKUNG":"Tag","KENNZEICHEN":"B"},)"
    R"({"ANFANG":"2026-12-07 22:00:00","ENDE":"2026-12-08 02:30:00","MINUMM":"E1","TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":"Nacht","KENNZEICHEN":null},)"
    R"({"ANFANG":"2026-12-07 08:00:00","ENDE":"2026-12-07 09:00:00","MINUMM":"E2","TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":"","KENNZEICHEN":null},)"
    R"({"ANFANG":"2026-12-09 10:00:00","ENDE":"2026-12-08 09:00:00","MINUMM":"E1","TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":"","KENNZEICHEN":null}],)"
    R"("mitzeiten":[{"MINUMM":"E1","MIARBSTART":"2026-12-07 06:52:00",)"
    R"("MITATSTART":"2026-12-07 22:00:00","LASTTS":"2026-12-07 22:00:00"}]})";

std::string Workshop() {
    return std::string(test::kOneEmployeeWorkshop) +
           "INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'BDETOLANFA', '15');\n";
}

std::vector<std::vector<std::vector<std::string>>> Dump(const test::TestDatabase& db) {
    std::vector<std::vector<std::vector<std::string>>> tables;
    // MIZTLASTTS is left out: the statement that applies a start state sets it to the
    // database's current time.
    for (const char* select :
         {"select * from ZEITDAT order by 1, 2", "select * from ZEITERFA order by 1, 2",
          "select MINUMM, MINAME, MIONLINEZEIT, MIAUSTR, MIARBSTART, MITATSTART from MITARBEI "
          "order by 1"})
        tables.push_back(db.rows(select));
    return tables;
}

TEST(BenchFloor, ReplayOfATracedRunLeavesTheSameRowsWithTheSameTransactions) {
    test::TestDatabase traced, replayed;
    traced.exec(Workshop());
    replayed.exec(Workshop());
    const auto before = Dump(traced);
    ASSERT_EQ(Dump(replayed), before);

    const test::StandinService service{test::StandinOptions{.scenario = kScenario}};
    const test::InstalledProgram program(traced.path());
    auto env = service.clientEnvironment();
    env["ZEITSYNC_TRACE"] = program.Directory() + "/trace.bin";
    env["ZEITSYNC_STATS"] = "1";
    const auto run = program.Run({"-g", "-z", "-fid", "17", "-pw", "geheim"}, env);
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    const auto floor = test::RunProcess(test::BuiltProgram("zeitsync-floor"),
                                        {env["ZEITSYNC_TRACE"], replayed.path()});
    ASSERT_EQ(floor.exitCode, 0) << floor.errors;

    // Both files have seen the same attachments of the test so far, so equal transaction
    // numbers mean the replay started and ended as many transactions as the run.
    const auto after = Dump(traced);
    EXPECT_EQ(Dump(replayed), after);
    const char* const next = "select MON$NEXT_TRANSACTION from MON$DATABASE";
    EXPECT_EQ(replayed.value(next), traced.value(next));
    EXPECT_NE(after, before) << "the run stored and booked nothing";
    EXPECT_EQ(traced.value("select count(*) from ZEITDAT where FEHLER is not null"), "4");

    const auto statements = run.errors.substr(run.errors.find("statements="));
    EXPECT_THAT(floor.errors,
                HasSubstr(statements.substr(0, statements.find('\n')) + " failed=0 "));
}

}  // namespace
}  // namespace zs
