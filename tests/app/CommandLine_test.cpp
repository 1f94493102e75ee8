#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace zs {
namespace {

struct SwitchCase {
    std::vector<std::string> args;
    std::int32_t fid;
    std::int32_t fnr;
    std::string pw;
};

class SwitchValues : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchValues, FollowTheValueRule) {
    const auto& c = GetParam();
    const RunSwitches sw = RunSwitches::From(CommandLine(c.args));
    EXPECT_EQ(sw.fid, c.fid);
    EXPECT_EQ(sw.fnr, c.fnr);
    EXPECT_EQ(sw.pw, c.pw);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SwitchValues,
    ::testing::Values(
        SwitchCase{{}, 0, 1, ""}, SwitchCase{{"-fid", "12", "-pw", "x"}, 12, 1, "x"},
        SwitchCase{{"-fid:12"}, 12, 1, ""}, SwitchCase{{"-fid12"}, 12, 1, ""},
        SwitchCase{{"/FID", "12"}, 12, 1, ""}, SwitchCase{{"-Fid:12"}, 12, 1, ""},
        SwitchCase{{"-fid", "0"}, 0, 1, ""}, SwitchCase{{"-fid", "abc"}, 0, 1, ""},
        SwitchCase{{"-pw", "x", "-fid"}, 0, 1, "x"}, SwitchCase{{"-fid", "", "17"}, 17, 1, ""},
        SwitchCase{{"-fid", "5", "-fid", "7"}, 5, 1, ""}, SwitchCase{{"-fidx"}, 0, 1, ""},
        SwitchCase{{"-fnr", "-1"}, 0, 1, ""}, SwitchCase{{"-fnr:-1"}, 0, -1, ""},
        SwitchCase{{"-fnr-1"}, 0, -1, ""}, SwitchCase{{"-fnr", "x"}, 0, 1, ""},
        SwitchCase{{"-fnr", "12"}, 0, 12, ""}, SwitchCase{{"-fid", "99999999999"}, 0, 1, ""},
        SwitchCase{{"-pw", "-geheim"}, 0, 1, ""}, SwitchCase{{"-pw", "/geheim"}, 0, 1, ""},
        SwitchCase{{"-pw:a:b"}, 0, 1, "a:b"},
        SwitchCase{{"-pw", "Pass wort;1"}, 0, 1, "Pass wort;1"},
        SwitchCase{{"-PW", "x", "-pw", "y"}, 0, 1, "x"}));

struct FlagCase {
    std::vector<std::string> args;
    bool s, g, v, z, oFertAbg;
};

class SwitchFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(SwitchFlags, AreSetOnlyByTheExactName) {
    const auto& c = GetParam();
    const RunSwitches sw = RunSwitches::From(CommandLine(c.args));
    EXPECT_EQ(sw.s, c.s);
    EXPECT_EQ(sw.g, c.g);
    EXPECT_EQ(sw.v, c.v);
    EXPECT_EQ(sw.z, c.z);
    EXPECT_EQ(sw.oFertAbg, c.oFertAbg);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SwitchFlags,
    ::testing::Values(FlagCase{{"-s"}, true, false, false, false, false},
                      FlagCase{{"/s"}, true, false, false, false, false},
                      FlagCase{{"-S", "-G"}, true, true, false, false, false},
                      FlagCase{{"-sg"}, false, false, false, false, false},
                      FlagCase{{"-ofertabg", "-V", "/z"}, false, false, true, true, true},
                      FlagCase{{"s", "g"}, false, false, false, false, false},
                      FlagCase{{"-oFertAbgX"}, false, false, false, false, false}));

}  // namespace
}  // namespace zs
