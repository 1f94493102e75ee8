#include "platform/text/IntegerText.h"

#include <gtest/gtest.h>

#include <optional>

namespace zs {
namespace {

TEST(IntegerText, ReadsAnOptionalSignAndDigitsOnly) {
    const struct {
        const char* text;
        std::optional<std::int32_t> expected;
    } cases[] = {
        {"17", 17},
        {"+17", 17},
        {"-17", -17},
        {"007", 7},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"+-17", std::nullopt},
        {"-+17", std::nullopt},
        {"--17", std::nullopt},
        {"++17", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {" 17", std::nullopt},
        {"17 ", std::nullopt},
        {"1 7", std::nullopt},
        {"17x", std::nullopt},
        {"0x11", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseInt32(c.text), c.expected) << "'" << c.text << "'";
}

TEST(IntegerText, SixtyFourBitsFollowTheSameRules) {
    EXPECT_EQ(ParseInt64("+9223372036854775807"), INT64_MAX);
    EXPECT_EQ(ParseInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(ParseInt64("9223372036854775808"), std::nullopt);
    EXPECT_EQ(ParseInt64("2147483648"), 2147483648LL);
    EXPECT_EQ(ParseInt64("+-1"), std::nullopt);
}

}  // namespace
}  // namespace zs
