// Why a record was refused, through the real executable: a run without -v and without --log
// (as the service runs) names each refusal and its reason in its output and its summary, and
// -wartend names it for every marked row, by booking the row again without keeping anything.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/InstalledProgram.h"
#include "support/Json.h"
#include "support/StandinService.h"
#include "support/TestDatabase.h"
#include "support/Workshop.h"

namespace zs {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Rows = std::vector<std::vector<std::string>>;

std::string Zeit(const std::string& minumm, const std::string& anfang, const std::string& ende,
                 const std::string& tanumm = "WART") {
    return R"({"ANFANG":")" + anfang + R"(","ENDE":")" + ende + R"(","MINUMM":")" + minumm +
           R"(","TANUMM":")" + tanumm +
           R"(","OFNUMM":null,"ANUMM":null,"BEMERKUNG":"","KENNZEICHEN":null})";
}

// 2026-12-07 is a Monday, on E1's roster. The activity LACK is unknown (the booking refuses
// it, ZEIT(5), naming it), E2's roster has no shift (ZEIT(2)), and the last record ends before it
// starts, which the download keeps as one row marked ZEIT(5).
const std::string kScenario =
    R"({"zeiten":[)" + Zeit("E1", "2026-12-07 08:00:00", "2026-12-07 09:00:00", "LACK") + "," +
    Zeit("E2", "2026-12-07 08:00:00", "2026-12-07 09:00:00") + "," +
    Zeit("E1", "2026-12-07 10:00:00", "2026-12-07 11:00:00") + "," +
    Zeit("E1", "2026-12-08 10:00:00", "2026-12-07 09:00:00") + R"(],"mitzeiten":[]})";

std::vector<std::string> LinesWith(const std::string& output, const std::string& part) {
    std::vector<std::string> lines;
    for (const std::string& line : test::LogMessages(output))
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
    return lines;
}

class RefusalReason : public ::testing::Test {
  protected:
    void SetUp() override {
        db_.exec(std::string(test::kOneEmployeeWorkshop) +
                 "INSERT INTO MITARBEI (MINUMM, MINAME, MIONLINEZEIT) VALUES ('E2', 'Zwei', 1);\n");
    }

    test::ProcessResult Run(std::vector<std::string> args) const {
        for (const char* a : {"-fid", "17", "-pw", "geheim"})
            args.emplace_back(a);
        return program_.Run(args, service_.clientEnvironment());
    }

    test::TestDatabase db_;
    test::InstalledProgram program_{db_.path()};
    test::StandinService service_{test::StandinOptions{.scenario = kScenario}};
};

TEST_F(RefusalReason, ReachesTheOutputTheSummaryAndTheWaitingList) {
    const std::string summary = program_.Directory() + "/lauf.json";
    const auto run = Run({"-g", "-z", "-summary", summary});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(
        LinesWith(run.output, " abgewiesen: "),
        ElementsAre(
            StartsWith("Zeitensatz zeiten[3] (MINUMM E1, "),
            AllOf(StartsWith("Zeitensatz abgewiesen: MINUMM E1, 2026-12-07 8 bis 9: ZEIT(5) "
                             "Fehler beim Buchen: "),
                  HasSubstr("Tat: LACK")),
            "Zeitensatz abgewiesen: MINUMM E2, 2026-12-07 8 bis 9: ZEIT(2) keine "
            "Schichtdefinition für den Wochentag"))
        << run.output;
    EXPECT_THAT(
        LinesWith(run.output, " abgewiesen: ")[0],
        HasSubstr(" abgewiesen: Ende vor Anfang, nicht aufgeteilt und mit ZEIT(5) behalten"));

    const auto done = test::ReadJson(summary);
    const auto& refusals = done["counts"]["refusals"];
    ASSERT_EQ(refusals.Size(), 3u);
    EXPECT_EQ(std::string(refusals[1]["record"].GetString()), "MINUMM E1, 2026-12-07 8 bis 9");
    EXPECT_EQ(std::string(refusals[1]["mark"].GetString()), "ZEIT(5)");
    EXPECT_THAT(refusals[1]["reason"].GetString(), HasSubstr("Tat: LACK"));
    EXPECT_EQ(std::string(refusals[2]["mark"].GetString()), "ZEIT(2)");

    // -wartend names the reason of every marked row, and keeps none of its bookings.
    const Rows booked = db_.rows("select * from ZEITERFA order by 1, 2");
    const auto wartend = Run({"-wartend"});
    ASSERT_EQ(wartend.exitCode, 0) << wartend.output;
    const auto marked = LinesWith(wartend.output, " - ");
    ASSERT_EQ(marked.size(), 3u) << wartend.output;
    EXPECT_THAT(marked[0], HasSubstr("MINUMM E1, 2026-12-07 8 bis 9: ZEIT(5) - Fehler beim "
                                     "Buchen: "));
    EXPECT_THAT(marked[0], HasSubstr("Tat: LACK"));
    EXPECT_THAT(marked[1], HasSubstr("MINUMM E2, 2026-12-07 8 bis 9: ZEIT(2) - keine "
                                     "Schichtdefinition für den Wochentag"));
    EXPECT_THAT(marked[2], HasSubstr("MINUMM E1, 2026-12-08 10 bis 9: ZEIT(5) - Fehler beim "
                                     "Buchen: Ende vor Anfang"));
    EXPECT_EQ(db_.rows("select * from ZEITERFA order by 1, 2"), booked);

    // Once the cause is gone, the list says so instead of the old reason.
    db_.exec(
        "INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT, TAMONT, TAWEGZUL) "
        "VALUES ('LACK', 'Lackieren', 'A', 'LACK', 1, 0, '...');");
    const auto fixed = Run({"-wartend"});
    EXPECT_THAT(LinesWith(fixed.output, " - ")[0],
                HasSubstr("ZEIT(5) - Fehler beim Buchen; erneut versucht: jetzt buchbar"))
        << fixed.output;
    EXPECT_EQ(db_.rows("select * from ZEITERFA order by 1, 2"), booked);
}

TEST_F(RefusalReason, TheSummaryListsTheFirstRefusalsAndCountsThemAll) {
    std::string zeiten;
    for (int minute = 10; minute < 32; ++minute)
        zeiten +=
            (zeiten.empty() ? "" : ",") +
            Zeit("E2", "2026-12-07 08:" + std::to_string(minute) + ":00", "2026-12-07 11:00:00");
    const test::StandinService many{
        test::StandinOptions{.scenario = R"({"zeiten":[)" + zeiten + R"(],"mitzeiten":[]})"}};
    const std::string summary = program_.Directory() + "/lauf.json";
    const auto run = program_.Run({"-g", "-z", "-fid", "17", "-pw", "geheim", "-summary", summary},
                                  many.clientEnvironment());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesWith(run.output, "Zeitensatz abgewiesen: ").size(), 22u) << run.output;
    const auto done = test::ReadJson(summary);
    EXPECT_EQ(done["counts"]["recordsRefused"].GetUint64(), 22u);
    EXPECT_EQ(done["counts"]["refusals"].Size(), 20u);
}

}  // namespace
}  // namespace zs
