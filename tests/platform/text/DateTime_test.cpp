#include "platform/text/DateTime.h"

#include <gtest/gtest.h>

#include "platform/run/Errors.h"

namespace zs {
namespace {

TEST(DateTime, DayNumbersCountFrom1899_12_30) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2024, 3, 11), 45362.0);
    EXPECT_THROW(EncodeDate(2025, 2, 29), EConvertError);
    const DateTimeParts p = DecodeDateTime(45362.75);
    EXPECT_EQ(p.year, 2024);
    EXPECT_EQ(p.month, 3);
    EXPECT_EQ(p.day, 11);
    EXPECT_EQ(p.hour, 18);
}

TEST(DateTime, IsoWeekdayRunsFromMondayToSunday) {
    EXPECT_EQ(IsoWeekday(EncodeDate(2024, 3, 11)), 1);
    EXPECT_EQ(IsoWeekday(EncodeDate(2024, 3, 17) + 0.99), 7);
    EXPECT_EQ(IsoWeekday(0.0), 6);
}

TEST(DateTime, DecodingRoundsToTheMillisecondAcrossMidnight) {
    const DateTimeParts p = DecodeDateTime(EncodeDate(2025, 1, 1) - 1e-10);
    EXPECT_EQ(p.day, 1);
    EXPECT_EQ(p.hour, 0);
}

}  // namespace
}  // namespace zs
