#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace zs {

/// Days since 1899-12-30, the time of day as the fraction of a day.
using TDateTime = double;

/// One minute as a fraction of a day.
inline constexpr long double kOneMinute = 1.0L / 1440.0L;

struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

/// Throws EConvertError for a date that does not exist.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
/// Fraction of a day; throws EConvertError for an impossible time (hour 24 and above, ...).
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result);
/// Rounded to the millisecond; a negative value keeps its time of day as a positive fraction.
DateTimeParts DecodeDateTime(TDateTime value);
/// The whole day number: the value truncated towards zero.
std::int32_t DayNumber(TDateTime value);
/// "yyyy-mm-dd".
std::string IsoDate(const DateTimeParts& p);
/// "yyyy-mm-dd hh:nn:ss" with `separator` between date and time; the milliseconds are left out.
std::string IsoDateTime(const DateTimeParts& p, char separator = ' ');
/// ISO weekday, 1 = Monday to 7 = Sunday.
int IsoWeekday(TDateTime value);
/// The workstation's current local date and time.
TDateTime NowLocal();
/// A moment as "2026-12-07T06:15:00Z": UTC, so that the records of machines in different
/// zones and across a clock change compare.
std::string FormatIsoUtc(std::chrono::system_clock::time_point t);

}  // namespace zs
