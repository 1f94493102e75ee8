/*
 * Tests how a reply is cut into log lines and passed on: SplitReply splits at line feeds, a double
 * quote opens a part in which line feeds stay and a doubled quote stands for one, and
 * TdmMain::LogReply passes each line to OnLogString once it is bound.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync/DMain.h"
#include "sync/log/ProgressLog.h"

namespace zs {
namespace {

TEST(LogReply, CutsAtLineFeedsAndUnquotes) {
    using Lines = std::vector<std::string>;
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
        EXPECT_EQ(ProgressLog::SplitReply(reply), lines) << reply;
}

// Through the main module, whose log event is bound after it was created.
TEST(LogReply, PassesEachLineToTheBoundEventOnly) {
    TdmMain dm;
    dm.LogReply("eins\nzwei\n");  // unbound: nothing happens
    std::vector<std::string> logged;
    dm.OnLogString = [&](const std::string& s) { logged.push_back(s); };
    // An empty reply logs no line, whereas a reply of one line feed splits into one empty line.
    dm.LogReply("");
    EXPECT_TRUE(logged.empty());
    dm.LogReply("eins\nzwei\n");
    EXPECT_EQ(logged, (std::vector<std::string>{"eins", "zwei"}));
}

}  // namespace
}  // namespace zs
