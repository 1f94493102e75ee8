#include "platform/text/Locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "platform/run/Errors.h"

namespace zs {
namespace {

// Under the C locale the program's forms are the ISO ones.
class CLocale : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("LC_ALL", "C", 1);
        locale::Initialize();
    }
};

TEST_F(CLocale, TimeStampShowsTheDateAloneAtMidnight) {
    EXPECT_EQ(locale::FormatDateTime(EncodeDate(2025, 10, 1) + EncodeTime(7, 5, 9, 0)),
              "2025-10-01 07:05:09");
    EXPECT_EQ(locale::FormatDateTime(EncodeDate(2025, 10, 1)), "2025-10-01");
    EXPECT_EQ(locale::FormatDateTime(EncodeDate(2025, 10, 1) + EncodeTime(0, 0, 0, 1)),
              "2025-10-01 00:00:00");
}

TEST_F(CLocale, FloatTextFormHasFifteenDigits) {
    const std::pair<double, const char*> cases[] = {{0.0, "0"},
                                                    {1.5, "1.5"},
                                                    {-2.25, "-2.25"},
                                                    {100.0, "100"},
                                                    {0.1, "0.1"},
                                                    {1.0 / 3.0, "0.333333333333333"},
                                                    {0.00001, "0.00001"},
                                                    {0.000001, "1E-6"},
                                                    {1e14, "100000000000000"},
                                                    {1e15, "1E15"},
                                                    {123456789012345678.0, "1.23456789012346E17"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(locale::FloatToStr(value), text) << value;
        if (value != 0) {
            EXPECT_NEAR(locale::StrToFloat(text), value, std::abs(value) * 1e-14);
        }
    }
}

TEST_F(CLocale, FloatParsingRefusesWhatIsNoNumber) {
    for (const char* bad : {"", "abc", "1,5", "1.5x"})
        EXPECT_THROW(locale::StrToFloat(bad), EConvertError) << bad;
}

// A German locale, where the machine has one: short date dd.mm.yyyy, decimal comma.
TEST(GermanLocale, UsesTheLocaleForms) {
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    locale::Initialize();
    if (locale::DecimalSeparator() != ',') {
        setenv("LC_ALL", "C", 1);
        locale::Initialize();
        GTEST_SKIP() << "locale de_DE.UTF-8 not installed";
    }
    const TDateTime t = EncodeDate(2025, 10, 1) + EncodeTime(7, 5, 9, 0);
    EXPECT_EQ(locale::FormatDateTime(t), "01.10.2025 07:05:09");
    EXPECT_EQ(locale::FloatToStr(1.5), "1,5");
    EXPECT_DOUBLE_EQ(locale::StrToFloat("1,5"), 1.5);
    EXPECT_DOUBLE_EQ(locale::StrToDateTime("01.10.2025 07:05:09"), t);
    EXPECT_DOUBLE_EQ(locale::StrToDateTime("2025-10-01 07:05:09"), t);
    EXPECT_DOUBLE_EQ(locale::StrToDate("01.10.2025"), EncodeDate(2025, 10, 1));
    // The program's own number handling stays in the C form.
    EXPECT_EQ(std::to_string(1.5).substr(0, 3), "1.5");
    setenv("LC_ALL", "C", 1);
    locale::Initialize();
}

}  // namespace
}  // namespace zs
