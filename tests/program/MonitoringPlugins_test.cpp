// The monitoring admins already run, on summaries of real runs of the executable against the
// stand-in and an embedded database: the check plugin (Nagios, Icinga, Checkmk) and the
// metrics file for node_exporter's textfile collector.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/InstalledProgram.h"
#include "support/StandinService.h"
#include "support/TestDatabase.h"
#include "support/Workshop.h"

namespace zs {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Env = std::map<std::string, std::string>;

const std::string kPlugin = std::string(ZEITSYNC_SOURCE_DIR) + "/examples/check_zeitsync";

// E1 is booked; M9 has no duty roster and is refused ZEIT(2).
constexpr const char* kScenario =
    R"({"zeiten":[)"
    R"({"ANFANG":"2026-12-07 08:00:00","ENDE":"2026-12-07 10:00:00","MINUMM":"E1",)"
    R"("TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":null,"KENNZEICHEN":null},)"
    R"({"ANFANG":"2026-12-07 08:00:00","ENDE":"2026-12-07 09:00:00","MINUMM":"M9",)"
    R"("TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":null,"KENNZEICHEN":null}],)"
    R"("mitzeiten":[]})";

// "2026-12-07T06:15:00Z" of a moment `seconds` before now.
std::string IsoAgo(long seconds) {
    const std::time_t t = std::time(nullptr) - seconds;
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The value of one metric line "name value" of a textfile; empty when there is none.
std::string Metric(const std::string& text, const std::string& name) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex("(^|\n)" + name + " ([0-9]+)\n")))
        return {};
    return match[2];
}

class MonitoringPlugins : public ::testing::Test {
  protected:
    void SetUp() override { db_.exec(test::kOneEmployeeWorkshop); }

    test::ProcessResult Run(const std::string& password = "geheim", bool summary = true) const {
        std::vector<std::string> args{"-g", "-z", "-fid", "17", "-pw", password};
        if (summary)
            args.insert(args.end(), {"-summary", summary_});
        Env env = service_.clientEnvironment();
        env["ZEITSYNC_TEXTFILE"] = textfile_;
        return program_.Run(args, env);
    }

    test::ProcessResult Plugin(std::vector<std::string> args = {}) const {
        args.insert(args.begin(), {"-f", summary_});
        return test::RunProcess(kPlugin, args);
    }

    rapidjson::Document Summary() const {
        rapidjson::Document document;
        document.Parse(test::ReadFile(summary_).c_str());
        EXPECT_TRUE(document.IsObject()) << test::ReadFile(summary_);
        return document;
    }

    // The summary with its moments moved `seconds` into the past, as a timer that stopped
    // leaves it.
    void Age(long seconds) const {
        rapidjson::Document document;
        document.Parse(test::ReadFile(summary_).c_str());
        ASSERT_TRUE(document.IsObject());
        for (const char* key : {"start", "end", "lastSuccess"})
            document[key].SetString(IsoAgo(seconds).c_str(), document.GetAllocator());
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        test::WriteFile(summary_, buffer.GetString());
    }

    test::TestDatabase db_;
    test::InstalledProgram program_{db_.path()};
    test::StandinService service_{test::StandinOptions{.scenario = kScenario}};
    std::string summary_ = program_.Directory() + "/summary.json";
    std::string textfile_ = program_.Directory() + "/zeitsync.prom";
};

// One schedule: a success, a failure that passes by itself, one that needs a person, and a
// success again; the plugin's state and line, and the metrics, after each.
TEST_F(MonitoringPlugins, ThePluginAndTheMetricsFollowTheRunsOfASchedule) {
    ASSERT_EQ(Run().exitCode, 0);
    auto plugin = Plugin();
    EXPECT_EQ(plugin.exitCode, 0) << plugin.output;
    EXPECT_THAT(plugin.output, StartsWith("ZEITSYNC OK: letzter erfolgreicher Lauf "));
    EXPECT_THAT(plugin.output, HasSubstr(", 1 Sätze gebucht, 1 abgewiesene Sätze warten | "));
    EXPECT_THAT(plugin.output, ContainsRegex(" \\| 'age'=[0-9]+s;1800;3600;0; 'booked'=1;;;0; "
                                             "'refusals'=1;;;0; 'waiting'=0;;;0;\n$"));
    const std::string firstEnd = Summary()["end"].GetString();
    EXPECT_EQ(std::string(Summary()["lastSuccess"].GetString()), firstEnd);
    std::string metrics = test::ReadFile(textfile_);
    const std::string firstSuccess = Metric(metrics, "zeitsync_last_success_timestamp_seconds");
    EXPECT_EQ(firstSuccess, Metric(metrics, "zeitsync_last_run_timestamp_seconds"));
    EXPECT_EQ(Metric(metrics, "zeitsync_records_booked"), "1");
    EXPECT_EQ(Metric(metrics, "zeitsync_refusals_waiting"), "1");
    EXPECT_EQ(Metric(metrics, "zeitsync_quarantine_waiting"), "0");
    EXPECT_EQ(Metric(metrics, "zeitsync_last_run_failed"), "0");
    EXPECT_THAT(metrics, HasSubstr("# HELP zeitsync_records_booked Records the last run booked.\n"
                                   "# TYPE zeitsync_records_booked gauge\n"
                                   "zeitsync_records_booked 1\n"));
    struct stat info {};
    ASSERT_EQ(stat(textfile_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "the collector reads it under its own account";

    // The service answers with a server error: the next run may get through.
    service_.setReplies({{.path = "getdata4.php", .status = 500}});
    ASSERT_EQ(Run().exitCode, 75);
    plugin = Plugin();
    EXPECT_EQ(plugin.exitCode, 1) << plugin.output;
    EXPECT_THAT(plugin.output, StartsWith("ZEITSYNC WARNING: Lauf "));
    EXPECT_THAT(plugin.output, HasSubstr(" gescheitert, vorübergehend (Exit-Code 75): "));
    metrics = test::ReadFile(textfile_);
    EXPECT_EQ(Metric(metrics, "zeitsync_last_run_failed"), "1");
    EXPECT_EQ(Metric(metrics, "zeitsync_last_run_needs_person"), "0");
    EXPECT_EQ(Metric(metrics, "zeitsync_last_success_timestamp_seconds"), firstSuccess);

    // A refused password needs a person; the last success is still the first run's.
    service_.clearReplies();
    ASSERT_EQ(Run("falsch").exitCode, 3);
    plugin = Plugin();
    EXPECT_EQ(plugin.exitCode, 2) << plugin.output;
    EXPECT_THAT(plugin.output, StartsWith("ZEITSYNC CRITICAL: Lauf "));
    EXPECT_THAT(plugin.output, HasSubstr(" gescheitert (Exit-Code 3): "));
    metrics = test::ReadFile(textfile_);
    EXPECT_EQ(Metric(metrics, "zeitsync_last_run_needs_person"), "1");
    EXPECT_EQ(Metric(metrics, "zeitsync_last_success_timestamp_seconds"), firstSuccess);
    EXPECT_EQ(Metric(metrics, "zeitsync_last_exit_code"), "3");
    EXPECT_EQ(std::string(Summary()["lastSuccess"].GetString()), firstEnd);

    // Without a summary the metrics file keeps the last success itself; a check leaves it be.
    std::filesystem::remove(summary_);
    ASSERT_EQ(Run("falsch", false).exitCode, 3);
    EXPECT_EQ(Metric(test::ReadFile(textfile_), "zeitsync_last_success_timestamp_seconds"),
              firstSuccess);
    const std::string before = test::ReadFile(textfile_);
    Env env = service_.clientEnvironment();
    env["ZEITSYNC_TEXTFILE"] = textfile_;
    EXPECT_EQ(program_.Run({"-check", "-fid", "17", "-pw", "geheim"}, env).exitCode, 0);
    EXPECT_EQ(test::ReadFile(textfile_), before);

    // Nothing but the file and the summary is left in the directory.
    ASSERT_EQ(Run().exitCode, 0);
    for (const auto& entry : std::filesystem::directory_iterator(program_.Directory()))
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
    EXPECT_EQ(Plugin().exitCode, 0);
}

// A summary the timer stopped writing ages past the thresholds; none at all is UNKNOWN.
TEST_F(MonitoringPlugins, AStaleOrMissingSummaryIsReported) {
    ASSERT_EQ(Run().exitCode, 0);
    const struct {
        long age;
        std::vector<std::string> thresholds;
        int exitCode;
        std::string line;
    } cases[] = {
        {600, {}, 0, "ZEITSYNC OK: "},
        {2000, {}, 1, "ZEITSYNC WARNING: letzter erfolgreicher Lauf "},
        {4000, {}, 2, "ZEITSYNC CRITICAL: letzter erfolgreicher Lauf "},
        {4000, {"-w", "5000", "-c", "9000"}, 0, "ZEITSYNC OK: "},
        {700, {"-w", "300", "-c", "600"}, 2, "ZEITSYNC CRITICAL: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        Age(c.age);
        const auto plugin = Plugin(c.thresholds);
        EXPECT_EQ(plugin.exitCode, c.exitCode) << plugin.output;
        EXPECT_THAT(plugin.output, StartsWith(c.line));
        EXPECT_THAT(plugin.output, ContainsRegex("'age'=[0-9]+s;"));
    }

    std::filesystem::remove(summary_);
    auto plugin = Plugin();
    EXPECT_EQ(plugin.exitCode, 3);
    EXPECT_EQ(plugin.output, "ZEITSYNC UNKNOWN: keine Zusammenfassung " + summary_ + "\n");
    test::WriteFile(summary_, "{\"start\":");
    plugin = Plugin();
    EXPECT_EQ(plugin.exitCode, 3);
    EXPECT_THAT(plugin.output, StartsWith("ZEITSYNC UNKNOWN: "));
    EXPECT_EQ(Plugin({"-w", "3600", "-c", "1800"}).exitCode, 3);
}

// A metrics file that cannot be written fails an otherwise successful run, as the summary
// does, with a line naming it.
TEST_F(MonitoringPlugins, AMetricsFileThatCannotBeWrittenFailsTheRun) {
    Env env = service_.clientEnvironment();
    env["ZEITSYNC_TEXTFILE"] = program_.Directory() + "/fehlt/zeitsync.prom";
    const auto r = program_.Run({"-g", "-fid", "17", "-pw", "geheim"}, env);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_THAT(r.output, HasSubstr("Die Metrikdatei " + program_.Directory() +
                                    "/fehlt/zeitsync.prom (ZEITSYNC_TEXTFILE) ließ sich nicht "
                                    "schreiben: "));
}

}  // namespace
}  // namespace zs
