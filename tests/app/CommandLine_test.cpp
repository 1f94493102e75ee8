/*
 * Checks how RunSwitches reads a CommandLine: the value switches fid, fnr and pw, the flags, the
 * summary path with the check flag, and -wartend with its own requirements. Each test runs a table
 * of argument lists and compares the resulting fields and exit codes, naming the failing arguments
 * through Joined.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace zs {
namespace {

// Brackets each argument so that empty or spaced ones stay visible in a failure message: {"-fid",
// "", "17"} shows as [-fid][][17].
std::string Joined(const std::vector<std::string>& args) {
    std::string s;
    for (const auto& a : args)
        s += "[" + a + "]";
    return s;
}

TEST(Switches, ValuesFollowTheValueRule) {
    // Defaults are fid 0, fnr 1 and an empty pw. A value may follow as its own argument, after a
    // colon or attached, under any case and with / in place of -. A value that is not a whole
    // number in range, has a trailing space or carries two signs as in +-17 leaves the default.
    // The first of two occurrences wins, an empty argument is passed over, and a pw value starting
    // with - or / is not taken, while -1 counts as a number.
    const struct {
        std::vector<std::string> args;
        std::int32_t fid;
        std::int32_t fnr;
        std::string pw;
    } cases[] = {
        {{}, 0, 1, ""},
        {{"-fid", "12", "-pw", "x"}, 12, 1, "x"},
        {{"-fid:12"}, 12, 1, ""},
        {{"-fid12"}, 12, 1, ""},
        {{"/FID", "12"}, 12, 1, ""},
        {{"-Fid:12"}, 12, 1, ""},
        {{"-fid", "0"}, 0, 1, ""},
        {{"-fid", "abc"}, 0, 1, ""},
        {{"-pw", "x", "-fid"}, 0, 1, "x"},
        {{"-fid", "", "17"}, 17, 1, ""},
        {{"-fid", "5", "-fid", "7"}, 5, 1, ""},
        {{"-fidx"}, 0, 1, ""},
        {{"-fnr", "-1"}, 0, -1, ""},
        {{"-fid", "-17"}, -17, 1, ""},
        {{"-fnr:-1"}, 0, -1, ""},
        {{"-fnr-1"}, 0, -1, ""},
        {{"-fnr", "x"}, 0, 1, ""},
        {{"-fnr", "12"}, 0, 12, ""},
        {{"-fid", "99999999999"}, 0, 1, ""},
        {{"-fid:+-17", "-fnr:+5"}, 0, 5, ""},
        {{"-fid", " 12"}, 12, 1, ""},
        {{"-fid", "12 "}, 0, 1, ""},
        {{"-pw", "-geheim"}, 0, 1, ""},
        {{"-pw", "/geheim"}, 0, 1, ""},
        {{"-pw:a:b"}, 0, 1, "a:b"},
        {{"-pw", "Pass wort;1"}, 0, 1, "Pass wort;1"},
        {{"-PW", "x", "-pw", "y"}, 0, 1, "x"},
    };
    for (const auto& c : cases) {
        const RunSwitches sw = RunSwitches::From(CommandLine(c.args));
        EXPECT_EQ(sw.fid, c.fid) << Joined(c.args);
        EXPECT_EQ(sw.fnr, c.fnr) << Joined(c.args);
        EXPECT_EQ(sw.pw, c.pw) << Joined(c.args);
    }
}

TEST(Switches, FlagsAreSetOnlyByTheExactName) {
    // Flags match only their whole name, in any case, after - or /: -sg sets neither s nor g, and
    // a bare s is no switch.
    const struct {
        std::vector<std::string> args;
        bool s, g, v, z, oFertAbg;
    } cases[] = {
        {{"-s"}, true, false, false, false, false},
        {{"/s"}, true, false, false, false, false},
        {{"-S", "-G"}, true, true, false, false, false},
        {{"-sg"}, false, false, false, false, false},
        {{"-ofertabg", "-V", "/z"}, false, false, true, true, true},
        {{"s", "g"}, false, false, false, false, false},
        {{"-oFertAbgX"}, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        const RunSwitches sw = RunSwitches::From(CommandLine(c.args));
        EXPECT_EQ(sw.s, c.s) << Joined(c.args);
        EXPECT_EQ(sw.g, c.g) << Joined(c.args);
        EXPECT_EQ(sw.v, c.v) << Joined(c.args);
        EXPECT_EQ(sw.z, c.z) << Joined(c.args);
        EXPECT_EQ(sw.oFertAbg, c.oFertAbg) << Joined(c.args);
    }
}

// A summary file is a path: an absolute one may follow as its own argument, a bare switch may
// not stand for it, and a missing value refuses the run.
TEST(Switches, SummaryTakesAPathAndCheckIsAFlag) {
    const struct {
        std::vector<std::string> args;
        std::optional<std::string> summary;
        bool check;
        int exitCode;
    } cases[] = {
        {{"-summary", "lauf.json"}, "lauf.json", false, 0},
        {{"-summary", "/var/lib/zeitsync/lauf.json"}, "/var/lib/zeitsync/lauf.json", false, 0},
        {{"/SUMMARY:/tmp/x.json", "--check"}, "/tmp/x.json", true, 0},
        {{"-summary", "-v"}, std::nullopt, false, 3},
        {{"-summary", "/v"}, std::nullopt, false, 3},
        {{"-summary:"}, std::nullopt, false, 3},
        {{"-check"}, std::nullopt, true, 0},
        {{"-check", "-z"}, std::nullopt, true, 3},
        {{"-checkx"}, std::nullopt, false, 3},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        // The firm id and password are added to every case so that a refusal comes only from the
        // switches under test.
        args.insert(args.end(), {"-fid", "1", "-pw", "x"});
        const RunSwitches sw = RunSwitches::From(CommandLine(args));
        EXPECT_EQ(sw.check, c.check) << Joined(c.args);
        // Exit code 3 marks a refused command line: a summary without a path or with a switch in
        // its place, an unknown switch such as -checkx, or -check together with -z.
        EXPECT_EQ(Code(sw.exitCode), c.exitCode) << Joined(c.args) << sw.refusal;
        if (c.exitCode == 0) {
            EXPECT_EQ(sw.summary, c.summary) << Joined(c.args);
        }
    }
}

// -wartend needs the firm id but no password (it does not call the service), and runs alone.
TEST(Switches, WartendNeedsNoPasswordAndNoJob) {
    // -wartend without -fid gives exit code 1, and with a job switch such as -g or -check exit
    // code 3; a line without -wartend and without a password gives 2.
    const struct {
        std::vector<std::string> args;
        bool wartend;
        int exitCode;
    } cases[] = {
        {{"-wartend", "-fid", "17"}, true, 0},
        {{"--WARTEND", "-fid", "17", "-fnr", "2", "--config", "/etc/f.ini"}, true, 0},
        {{"-wartend", "-fid", "17", "-pw", "x"}, true, 0},
        {{"-wartend"}, true, 1},
        {{"-wartend", "-fid", "17", "-g"}, true, 3},
        {{"-wartend", "-fid", "17", "-check"}, true, 3},
        {{"-fid", "17"}, false, 2},
    };
    for (const auto& c : cases) {
        const RunSwitches sw = RunSwitches::From(CommandLine(c.args));
        EXPECT_EQ(sw.wartend, c.wartend) << Joined(c.args);
        EXPECT_EQ(Code(sw.exitCode), c.exitCode) << Joined(c.args) << sw.refusal;
        // Even when -pw is given, -wartend leaves the password empty.
        EXPECT_TRUE(sw.pw.empty() || !sw.wartend) << Joined(c.args);
    }
}

}  // namespace
}  // namespace zs
