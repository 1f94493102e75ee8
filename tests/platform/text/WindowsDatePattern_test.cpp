#include "platform/text/WindowsDatePattern.h"

#include <gtest/gtest.h>

namespace zs::locale {
namespace {

TEST(WindowsDatePattern, SingleLettersAreUnpaddedDoubledOnesTwoDigits) {
    const TDateTime morning = EncodeDate(2025, 3, 4) + EncodeTime(7, 5, 9, 0);
    const TDateTime evening = EncodeDate(2025, 11, 24) + EncodeTime(19, 45, 30, 0);
    struct Case {
        const char* pattern;
        TDateTime value;
        const char* expected;
    };
    const Case cases[] = {
        {"d.M.yyyy", morning, "4.3.2025"},
        {"dd.MM.yyyy", morning, "04.03.2025"},
        {"dd.MM.yy", morning, "04.03.2025"},
        {"M/d/yyyy", evening, "11/24/2025"},
        {"H:mm:ss", morning, "7:05:09"},
        {"HH:mm:ss", morning, "07:05:09"},
        {"h:mm:ss tt", evening, "7:45:30 PM"},
        {"hh:mm t", morning, "07:05 A"},
        {"h:mm tt", EncodeTime(0, 30, 0, 0), "12:30 AM"},
        {"ddd, dd MMM yyyy", morning, "Tue, 04 Mar 2025"},
        {"dddd d. MMMM", evening, "Monday 24. November"},
        {"yyyy'-'MM'-'dd 'um' H 'Uhr'", morning, "2025-03-04 um 7 Uhr"},
        {"d 'o''clock'", morning, "4 o'clock"},
        {"gg yyyy", morning, " 2025"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatWindowsPattern(c.pattern, c.value), c.expected) << c.pattern;
}

TEST(WindowsDatePattern, NamesComeFromTheRegionalSettings) {
    DateNames german;
    german.shortDays[1] = "Di";
    german.longMonths[2] = "März";
    german.am = "vorm.";
    EXPECT_EQ(FormatWindowsPattern("ddd d. MMMM tt", EncodeDate(2025, 3, 4), german),
              "Di 4. März vorm.");
}

TEST(WindowsDatePattern, OrderOfDayMonthAndYear) {
    EXPECT_EQ(WindowsPatternOrder("dd.MM.yyyy"), "dmy");
    EXPECT_EQ(WindowsPatternOrder("M/d/yyyy"), "mdy");
    EXPECT_EQ(WindowsPatternOrder("yyyy-MM-dd"), "ymd");
    EXPECT_EQ(WindowsPatternOrder("dddd, dd.MM.yyyy"), "dmy");
    EXPECT_EQ(WindowsPatternOrder("d. MMMM yyyy"), "ymd") << "a month name is no numeric field";
    EXPECT_EQ(WindowsPatternOrder("'d' MM yyyy dd"), "myd");
    EXPECT_EQ(WindowsPatternOrder("MM/yyyy"), "ymd");
}

}  // namespace
}  // namespace zs::locale
