#include <gtest/gtest.h>

#include <cmath>

#include "platform/DateTime.h"
#include "sync/DownloadReply.h"

namespace zs {
namespace {

struct HoursCase {
    int h, m, s;
    double hours;
};

TEST(DateTimeToHours, RoundsToWholeMinutesThenHundredths) {
    const HoursCase cases[] = {
        {0, 0, 0, 0.0},
        {7, 30, 0, 7.5},
        {7, 20, 0, 7.33},
        {7, 40, 0, 7.67},
        {7, 1, 0, 7.02},
        {7, 30, 29, 7.5},
        {7, 30, 31, 7.52},
        {23, 59, 29, 23.98},
        {23, 59, 45, 24.0},
        {23, 59, 59, 24.0},
        {0, 0, 29, 0.0},
        {0, 0, 31, 0.02},
        {12, 0, 0, 12.0},
        {22, 0, 0, 22.0},
        {1, 30, 0, 1.5},
        // Clock times on the half minute are ties: to the even minute.
        {23, 59, 30, 24.0},
        {7, 30, 30, 7.5},
        {7, 31, 30, 7.53},
        {0, 0, 30, 0.0},
    };
    // The day must not disturb the time of day, neither near the zero point nor far from it.
    for (const int day : {0, 1, 45931, 2958465}) {
        for (const auto& c : cases) {
            const TDateTime t = day + EncodeTime(c.h, c.m, c.s, 0);
            EXPECT_EQ(DownloadReply::DateTimeToHours(t), c.hours)
                << "day " << day << " " << c.h << ":" << c.m << ":" << c.s;
        }
    }
}

// Ties that are exact binary fractions of a day as well.
TEST(DateTimeToHours, ExactHalfMinutesGoToTheEvenMinute) {
    // 1/64 of a day is exactly 22.5 minutes; 3/64 is 67.5 and 5/64 is 112.5. Rounding half
    // up would give 0.38 and 1.88 for the first and the last.
    EXPECT_EQ(DownloadReply::DateTimeToHours(45931 + 1.0 / 64), 0.37);
    EXPECT_EQ(DownloadReply::DateTimeToHours(45931 + 3.0 / 64), 1.13);
    EXPECT_EQ(DownloadReply::DateTimeToHours(45931 + 5.0 / 64), 1.87);
}

TEST(DateTimeToHours, EveryMinuteOfTheDayHasItsHundredths) {
    for (int minute = 0; minute < 24 * 60; ++minute) {
        const TDateTime t = 45931 + EncodeTime(minute / 60, minute % 60, 0, 0);
        const double expected = static_cast<double>(std::nearbyint(minute * 100.0 / 60.0)) / 100;
        ASSERT_EQ(DownloadReply::DateTimeToHours(t), expected) << minute;
    }
}

}  // namespace
}  // namespace zs
