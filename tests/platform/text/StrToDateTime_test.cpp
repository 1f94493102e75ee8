#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/run/Errors.h"
#include "platform/text/DateTime.h"
#include "platform/text/Locale.h"
#include "support/Process.h"

namespace zs {
namespace {

constexpr double kOneMs = 1.0 / 86'400'000.0;

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

struct Case {
    const char* text;
    std::optional<TDateTime> expected;  // nullopt: every stage refuses the text
};

void Check(const Case& c) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    if (c.expected) {
        TDateTime v = -1;
        ASSERT_TRUE(locale::TryStrToDateTime(c.text, v));
        EXPECT_NEAR(v, *c.expected, kOneMs / 2);
        EXPECT_NEAR(locale::StrToDateTime(c.text), *c.expected, kOneMs / 2);
    } else {
        TDateTime v = 12345;
        EXPECT_FALSE(locale::TryStrToDateTime(c.text, v));
        EXPECT_EQ(v, 12345);  // left alone on failure
        try {
            (void)locale::StrToDateTime(c.text);
            ADD_FAILURE() << "no EConvertError";
        } catch (const EConvertError& e) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
    }
}

// Switches the process locale for one test and puts the previous one back afterwards.
class LocaleScope {
  public:
    LocaleScope(const char* lcAll, const std::string& locPath = {}) {
        Save("LC_ALL", oldLcAll_);
        Save("LOCPATH", oldLocPath_);
        setenv("LC_ALL", lcAll, 1);
        if (!locPath.empty())
            setenv("LOCPATH", locPath.c_str(), 1);
        locale::Initialize();
    }
    ~LocaleScope() {
        Restore("LC_ALL", oldLcAll_);
        Restore("LOCPATH", oldLocPath_);
        locale::Initialize();
    }

  private:
    static void Save(const char* name, std::optional<std::string>& slot) {
        if (const char* v = std::getenv(name))
            slot = v;
    }
    static void Restore(const char* name, const std::optional<std::string>& slot) {
        if (slot)
            setenv(name, slot->c_str(), 1);
        else
            unsetenv(name);
    }
    std::optional<std::string> oldLcAll_, oldLocPath_;
};

TEST(StrToDateTime, FormsAcceptedUnderTheCLocale) {
    LocaleScope scope("C");
    const Case cases[] = {
        // The form the program itself sends, with and without the time.
        {"2025-10-01 23:59:59", At(2025, 10, 1, 23, 59, 59)},
        {"2024-02-29 00:00:00", At(2024, 2, 29)},
        {"2025-10-01 07:05", At(2025, 10, 1, 7, 5)},
        {"2025-10-01 07:05:09.250", At(2025, 10, 1, 7, 5, 9, 250)},
        {"2025-10-01T07:05", At(2025, 10, 1, 7, 5)},
        {"2025-10-01", At(2025, 10, 1)},
        {" 2025-10-01 ", At(2025, 10, 1)},
        {"1899-12-30 00:00:00", 0.0},
        // A time alone is a time of day zero.
        {"07:30:00", EncodeTime(7, 30, 0, 0)},
        // Decimal day numbers, taken as they are.
        {"45931", 45931.0},
        {"45931.75", 45931.75},
        {"-1.5", -1.5},
        {"0", 0.0},
        // Refused by every stage.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"morgen", std::nullopt},
        {"2025-13-01", std::nullopt},
        {"2025-02-29", std::nullopt},
        {"2025-02-30 07:00", std::nullopt},
        {"2025-10-01 24:00:00", std::nullopt},
        {"2025-10-01 25:00", std::nullopt},
        {"2025-10-01 07:60:00", std::nullopt},
        {"2025-10-01 07:05:09 x", std::nullopt},
        {"2025-10-01x", std::nullopt},
        {"45931,75", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1e400", std::nullopt},
    };
    for (const auto& c : cases)
        Check(c);
}

TEST(StrToDateTime, DayNumbersOutsideTheCalendarAreRefused) {
    LocaleScope scope("C");
    // Years 1 to 9999 only: a larger number has no date and no whole day number.
    const Case cases[] = {
        {"2958465.5", At(9999, 12, 31, 12)},
        {"-693593", At(1, 1, 1)},
        {"2958466", std::nullopt},
        {"1e300", std::nullopt},
        {"-1e300", std::nullopt},
        {"-693594", std::nullopt},
    };
    for (const auto& c : cases)
        Check(c);
}

TEST(StrToDateTime, DateBeforeTheZeroPointKeepsItsDayAndTime) {
    LocaleScope scope("C");
    const TDateTime v = locale::StrToDateTime("1899-12-29 06:00:00");
    const DateTimeParts p = DecodeDateTime(v);
    EXPECT_EQ(p.year, 1899);
    EXPECT_EQ(p.month, 12);
    EXPECT_EQ(p.day, 29);
    EXPECT_EQ(p.hour, 6);
    EXPECT_EQ(DayNumber(v), -1);
}

// A German locale compiled into a private directory, so the test needs no system setup.
class StrToDateTimeGerman : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        const test::ProcessResult r = test::RunProcess(
            "/usr/bin/localedef", {"-i", "de_DE", "-f", "UTF-8", dir_->file("de_DE.UTF-8")});
        available_ = r.exitCode == 0;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!available_)
            GTEST_SKIP() << "localedef could not build de_DE.UTF-8";
    }
    static inline test::TempDir* dir_ = nullptr;
    static inline bool available_ = false;
};

TEST_F(StrToDateTimeGerman, ShortDateFormAndDecimalCommaAreAccepted) {
    LocaleScope scope("de_DE.UTF-8", dir_->path());
    ASSERT_EQ(locale::FormatShortDate(At(2025, 10, 1)), "01.10.2025");
    const Case cases[] = {
        {"2025-10-01 07:05:09", At(2025, 10, 1, 7, 5, 9)},
        {"2025-10-01", At(2025, 10, 1)},
        {"01.10.2025", At(2025, 10, 1)},
        {"1.10.2025", At(2025, 10, 1)},
        {"01.10.2025 07:05:09", At(2025, 10, 1, 7, 5, 9)},
        {"01.10.25", At(2025, 10, 1)},
        {"45931,75", 45931.75},
        {"45931.75", 45931.75},
        {"31.02.2025", std::nullopt},
        {"01.10.2025 7 Uhr", std::nullopt},
    };
    for (const auto& c : cases)
        Check(c);
}

}  // namespace
}  // namespace zs
