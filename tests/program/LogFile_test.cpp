// --log FILE through the real executable: every line of the run, with its time stamp,
// appended to the file whether or not -v shows it; the file rotated past its size limit.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/InstalledProgram.h"
#include "support/Json.h"
#include "support/StandinService.h"
#include "support/TestDatabase.h"
#include "support/Workshop.h"

namespace zs {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// The log's time stamp (ISO, local time, whatever the locale), two blanks, then the message.
const char* const kStamp = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}  ";

std::vector<std::string> LinesEndedBy(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size())
        lines.push_back(text.substr(start, at - start));
    EXPECT_EQ(start, text.size()) << "the last line is not ended: " << text;
    return lines;
}

class LogFile : public ::testing::Test {
  protected:
    void SetUp() override { db_.exec(test::kOneEmployeeWorkshop); }

    test::ProcessResult Run(std::vector<std::string> args,
                            std::map<std::string, std::string> env = {}) const {
        args.insert(args.end(), {"-fid", "17", "--log", log_});
        env.merge(service_.clientEnvironment());
        return program_.Run(args, env);
    }

    test::TestDatabase db_;
    test::InstalledProgram program_{db_.path()};
    test::StandinService service_;
    std::string log_ = program_.Directory() + "/zeitsync.log";
};

TEST_F(LogFile, TakesEveryLineOfTheRunWithOrWithoutV) {
    test::WriteFile(log_, "frühere Zeile\n");

    auto r = Run({"-g", "-pw", "geheim"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "") << "without -v the console stays silent";
    const std::string quiet = test::ReadFile(log_);
    const auto lines = LinesEndedBy(quiet, "\n");
    ASSERT_EQ(lines.size(), 8u) << quiet;
    EXPECT_EQ(lines[0], "frühere Zeile");
    EXPECT_THAT(std::vector(lines.begin() + 1, lines.end()),
                ElementsAre(MatchesRegex(kStamp + std::string("Start GetData")),
                            MatchesRegex(kStamp + std::string("0 Zeitensätze importiert")),
                            MatchesRegex(kStamp + std::string("0 Mitarbeiterstarts importiert")),
                            MatchesRegex(kStamp + std::string("Fertig GetData")),
                            MatchesRegex(kStamp + std::string("Start DelData")),
                            MatchesRegex(kStamp + std::string("OK: 0 Zeiten .*")),
                            MatchesRegex(kStamp + std::string("Fertig DelData"))));

    // With -v the file gets what the console shows, then the error line and its hint with a time
    // stamp.
    r = Run({"-g", "-v", "-pw", "falsch"});
    ASSERT_EQ(r.exitCode, 3) << r.output;
    const auto console = LinesEndedBy(r.output, "\r\n");
    ASSERT_EQ(console.size(), 4u) << r.output;
    const auto logged = LinesEndedBy(test::ReadFile(log_).substr(quiet.size()), "\n");
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_THAT(logged[0], MatchesRegex(kStamp + std::string("Start GetData")));
    EXPECT_EQ(logged[0].substr(logged[0].find("  ") + 2),
              console[0].substr(console[0].find("  ") + 2));
    EXPECT_THAT(logged[1], MatchesRegex(kStamp + std::string("Passwortfehler")));
    EXPECT_THAT(console[2], MatchesRegex("Exception: .*Passwortfehler.*"));
    EXPECT_THAT(logged[2], MatchesRegex(kStamp + std::string("Exception: .*Passwortfehler.*")));
    EXPECT_EQ(logged[2].substr(logged[2].find("  ") + 2), console[2]);
    EXPECT_EQ(logged[3].substr(logged[3].find("  ") + 2), console[3]);
}

// The lines that come without -v: those of the check (and of a dry run), stamped in the file.
TEST_F(LogFile, TakesTheLinesOfTheCheck) {
    const auto r = Run({"-check", "-pw", "geheim"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto console = LinesEndedBy(r.output, "\r\n");
    const auto logged = LinesEndedBy(test::ReadFile(log_), "\n");
    ASSERT_EQ(logged.size(), console.size());
    for (std::size_t i = 0; i < console.size(); ++i) {
        EXPECT_THAT(logged[i], MatchesRegex(kStamp + std::string(".*"))) << i;
        EXPECT_EQ(logged[i].substr(logged[i].find("  ") + 2), console[i]);
    }
}

TEST_F(LogFile, IsRenamedPastItsSizeBeforeTheRunWrites) {
    const struct {
        std::size_t size;
        const char* limit;
        bool rotated;
    } cases[] = {{60, "59", true}, {60, "60", false}, {0, "1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + c.limit);
        const std::string before(c.size, 'a');
        test::WriteFile(log_, before);
        test::WriteFile(log_ + ".1", "ältere Datei\n");
        const auto r = Run({"-pw", "falsch", "-s"}, {{"ZEITSYNC_LOG_MAX_BYTES", c.limit}});
        ASSERT_EQ(r.exitCode, 3) << r.output;
        // The error line, then its hint: the last line in the file too.
        const std::string line = LinesEndedBy(r.output, "\r\n").at(1);
        EXPECT_EQ(test::ReadFile(log_ + ".1"), c.rotated ? before : "ältere Datei\n");
        const std::string now = test::ReadFile(log_);
        const std::string kept = c.rotated ? "" : before;
        EXPECT_EQ(now.substr(0, kept.size()), kept);
        EXPECT_THAT(now.substr(kept.size()),
                    MatchesRegex(kStamp + std::string("Start SyncData\n.*")));
        EXPECT_EQ(now.substr(now.size() - line.size() - 1), line + "\n");
    }
}

TEST_F(LogFile, ThatCannotBeOpenedEndsTheRunBeforeAnythingIsTouched) {
    const std::string dir = program_.Directory();
    std::filesystem::create_directory(dir + "/verzeichnis.log");
    std::filesystem::create_symlink(dir + "/anderswo.log", dir + "/link.log");
    const std::string summary = dir + "/lauf.json";
    const struct {
        std::string log;
        std::map<std::string, std::string> env;
        std::string line;
    } cases[] = {
        {"/nonexistent/zeitsync.log",
         {},
         "Exception: Protokolldatei /nonexistent/zeitsync.log lässt sich nicht öffnen: No "
         "such file or directory"},
        {dir + "/verzeichnis.log", {}, ".*verzeichnis.log lässt sich nicht öffnen: .*"},
        {dir + "/link.log",
         {},
         ".*link.log lässt sich nicht öffnen: ist ein symbolischer Verweis, dem nicht gefolgt "
         "wird"},
        {log_,
         {{"ZEITSYNC_LOG_MAX_BYTES", "10MB"}},
         "Exception: ZEITSYNC_LOG_MAX_BYTES ist keine Anzahl Bytes \\(ganze Zahl von 1 bis "
         "1099511627776\\): \"10MB\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        const auto r = program_.Run(
            {"-s", "-g", "-fid", "17", "-pw", "geheim", "--log", c.log, "-summary", summary}, [&] {
                auto env = service_.clientEnvironment();
                env.insert(c.env.begin(), c.env.end());
                return env;
            }());
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_THAT(r.output, MatchesRegex(c.line + "\r\n"));
        EXPECT_FALSE(std::filesystem::exists(dir + "/anderswo.log"));
        EXPECT_FALSE(std::filesystem::exists(log_));
        // The summary still tells monitoring that the run failed, and why.
        EXPECT_EQ(test::ReadJson(summary)["exitCode"].GetInt(), 3);
    }
    EXPECT_TRUE(service_.requests().empty());

    // Refused switches keep their exit code, and the log's problem is still told.
    const auto r = program_.Run({"-fid", "17", "--log", "/nonexistent/zeitsync.log"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.output,
              "Exception: Protokolldatei /nonexistent/zeitsync.log lässt sich nicht öffnen: No "
              "such file or directory\r\nPasswort (Parameter pw) fehlt\r\n");
}

// The file's stamp is the same ISO form in every locale and on every system, so that the files
// of all machines read and sort alike; the console's follows the locale (German: 13.12.2026).
TEST_F(LogFile, StampsInIsoFormWhateverTheConsoleShows) {
    const std::string locales = program_.Directory() + "/locales";
    std::filesystem::create_directory(locales);
    if (test::RunProcess("/usr/bin/localedef",
                         {"-i", "de_DE", "-f", "UTF-8", locales + "/de_DE.UTF-8"})
            .exitCode != 0)
        GTEST_SKIP() << "localedef could not build de_DE.UTF-8";

    const auto r =
        Run({"-g", "-v", "-pw", "geheim"}, {{"LC_ALL", "de_DE.UTF-8"}, {"LOCPATH", locales}});
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
    const auto console = LinesEndedBy(r.output, "\r\n");
    const auto logged = LinesEndedBy(test::ReadFile(log_), "\n");
    ASSERT_EQ(logged.size(), console.size());
    ASSERT_FALSE(console.empty());
    const std::string germanStamp = "[0-9]{2}\\.[0-9]{2}\\.[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}  ";
    for (std::size_t i = 0; i < console.size(); ++i) {
        SCOPED_TRACE(console[i]);
        EXPECT_THAT(console[i], MatchesRegex(germanStamp + ".*"));
        EXPECT_THAT(logged[i], MatchesRegex(kStamp + std::string(".*")));
        EXPECT_EQ(logged[i].substr(logged[i].find("  ") + 2),
                  console[i].substr(console[i].find("  ") + 2));
    }
}

TEST_F(LogFile, IsPrivateToTheAccountWhenItIsMade) {
    const auto r = Run({"-pw", "geheim"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    struct stat info {};
    ASSERT_EQ(stat(log_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(test::ReadFile(log_), "") << "a run without progress lines writes nothing";
}

// What the service sends back is logged line by line; a line break inside a quoted piece (a
// remark) cannot forge a line of its own, and escape sequences never reach the terminal.
TEST_F(LogFile, ControlCharactersFromTheServiceAreWrittenOutAsText) {
    service_.setReplies({{.path = "syncdata3.php",
                          .body = "\"Bemerkung\n2026-12-13 08:00:00  Fertig SyncData\x1b[2J\"\n"}});
    const auto r = Run({"-s", "-v", "-pw", "geheim"});
    const std::string shown = "Bemerkung\\n2026-12-13 08:00:00  Fertig SyncData\\e[2J";
    for (const auto& [where, lines] :
         {std::pair{"console", LinesEndedBy(r.output, "\r\n")},
          std::pair{"file", LinesEndedBy(test::ReadFile(log_), "\n")}}) {
        SCOPED_TRACE(where);
        EXPECT_THAT(lines, ::testing::Contains(::testing::HasSubstr(shown)));
        EXPECT_THAT(lines, ::testing::Each(::testing::Not(::testing::HasSubstr("\x1b"))));
        EXPECT_THAT(lines, ::testing::Not(::testing::Contains(
                               MatchesRegex("2026-12-13 08:00:00  Fertig SyncData.*"))));
    }
}

}  // namespace
}  // namespace zs
