/*
 * Tests how a reply is cut into log lines, that LogReply hands each line only to a bound
 * OnLogString, and the shape of a console line. Log2Console is checked through captured standard
 * output.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Locale.h"
#include "sync/DMain.h"

namespace zs {
namespace {

TEST(LogReply, CutsAtLineFeedsAndUnquotes) {
    using Lines = std::vector<std::string>;
    // The cases expect cuts at line feeds only with carriage returns kept, no empty line after a
    // final line feed, and a line opened by a quote running to its closing quote, "" standing for
    // one quote.
    const std::pair<std::string, Lines> cases[] = {
        {"OK\n", {"OK"}},
        {"OK\r\n", {"OK\r"}},
        {"eins\nzwei", {"eins", "zwei"}},
        {"\n", {""}},
        {"a\n\n", {"a", ""}},
        {" a \n b", {" a ", " b"}},
        {"\"x\"\"y\nz\"rest\nnext", {"x\"y\nz", "rest", "next"}},
        {"\"open\nto the end", {"open\nto the end"}},
        {"\"q\"\n", {"q"}},
        {"a\n\"\"\nb", {"a", "", "b"}},
    };
    for (const auto& [reply, lines] : cases)
        EXPECT_EQ(TdmMain::SplitReply(reply), lines) << reply;
}

TEST(LogReply, PassesEachLineToTheBoundEventOnly) {
    TdmMain dm;
    dm.LogReply("eins\nzwei\n");  // unbound: nothing happens
    std::vector<std::string> logged;
    dm.OnLogString = [&](const std::string& s) { logged.push_back(s); };
    dm.LogReply("");
    EXPECT_TRUE(logged.empty());
    dm.LogReply("eins\nzwei\n");
    EXPECT_EQ(logged, (std::vector<std::string>{"eins", "zwei"}));
}

TEST(ConsoleLog, LineIsTimeStampTwoBlanksAndMessageWithCrLf) {
    setenv("LC_ALL", "C", 1);
    locale::Initialize();
    const std::pair<std::string, std::string> cases[] = {
        {"Start SyncData", "  Start SyncData\r\n"},
        {"Passwortfehler\n", "  Passwortfehler\r\n"},
        {"a\r\n", "  a\r\r\n"},
        {"a\nb", "  a\nb\r\n"},
        {"", "  \r\n"},
        {"Zeitensätze", "  Zeitensätze\r\n"},
    };
    for (const auto& [message, tail] : cases) {
        ::testing::internal::CaptureStdout();
        TMyLog::Log2Console(message);
        const std::string line = ::testing::internal::GetCapturedStdout();
        // The first 19 characters are the time stamp, which changes between runs; only its dash
        // and colon are checked.
        ASSERT_GE(line.size(), 19 + tail.size());
        EXPECT_EQ(line.substr(19), tail);
        EXPECT_EQ(line[4], '-');
        EXPECT_EQ(line[13], ':');
    }
}

}  // namespace
}  // namespace zs
