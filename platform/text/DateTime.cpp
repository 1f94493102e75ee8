/*
 * Converts between TDateTime values and calendar parts, and formats dates as ISO text. Dates go
 * through proleptic Gregorian day arithmetic based on 1970-01-01 and are then shifted by 25569
 * days to the 1899-12-30 base; times are millisecond counts divided by the length of a day.
 * Encoding checks its input, the Try forms returning false and the plain forms throwing
 * EConvertError. Decoding rounds to the nearest millisecond and carries a rounded-up full day into
 * the date.
 */
#include "platform/text/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/run/Errors.h"

namespace zs {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table directly; TryEncodeDate checks it before
// calling.
int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts years from March so that the leap day ends a year: January and February belong to the
    // year before.
    y -= m <= 2;
    // Rounds the era down for negative years, where plain division would round toward zero.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    // Inverse of DaysFromCivil: shifts to the March-based epoch, splits off 400-year eras, then
    // finds the year, the day in that year and the month from it.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

constexpr std::int64_t kUnixEpochDay = 25569;  // 1970-01-01 counted from 1899-12-30

}  // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    // Example: 2000-01-01 is day 10957 counted from 1970, plus 25569 gives 36526.
    result = static_cast<double>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        kUnixEpochDay);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r = 0;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError("Ungültiges Datum: " + std::to_string(year) + "-" +
                            std::to_string(month) + "-" + std::to_string(day));
    return r;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        return false;
    // Example: 12:00:00.000 is 43,200,000 ms over 86,400,000, i.e. 0.5; the largest count,
    // 86,399,999, still fits an int.
    result = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) /
             static_cast<double>(kMsPerDay);
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    TDateTime r = 0;
    if (!TryEncodeTime(hour, minute, second, millisecond, r))
        throw EConvertError("Ungültige Uhrzeit: " + std::to_string(hour) + ":" +
                            std::to_string(minute) + ":" + std::to_string(second));
    return r;
}

DateTimeParts DecodeDateTime(TDateTime value) {
    // Truncation toward zero keeps the day, and the time comes from the absolute fraction: -1.25
    // reads as day -1 at 06:00.
    std::int64_t days = static_cast<std::int64_t>(std::trunc(value));
    std::int64_t ms =
        std::llround(std::fabs(value - static_cast<double>(days)) * static_cast<double>(kMsPerDay));
    // Rounding can reach a whole day: 0.9999999999 gives 86,400,000 ms, which becomes 0 ms of the
    // next day, or of the day before for negative values.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += value < 0 ? -1 : 1;
    }
    DateTimeParts p;
    CivilFromDays(days - kUnixEpochDay, p.year, p.month, p.day);
    p.hour = static_cast<int>(ms / 3'600'000);
    p.minute = static_cast<int>(ms / 60'000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.millisecond = static_cast<int>(ms % 1000);
    return p;
}

std::string IsoDate(const DateTimeParts& p) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", p.year, p.month, p.day);
    return text;
}

std::string IsoDateTime(const DateTimeParts& p, char separator) {
    char text[32];
    std::snprintf(text, sizeof text, "%c%02d:%02d:%02d", separator, p.hour, p.minute, p.second);
    return IsoDate(p) + text;
}

std::int32_t DayNumber(TDateTime value) {
    return static_cast<std::int32_t>(std::trunc(value));
}

int IsoWeekday(TDateTime value) {
    // 1899-12-30 was a Saturday (ISO 6).
    const std::int64_t d = DayNumber(value);
    // Adding 5 maps day 0, a Saturday, to 5; the double modulo keeps negative day numbers in 0 to
    // 6, so day -1 gives 4, a Friday.
    const std::int64_t w = ((d + 5) % 7 + 7) % 7;  // 0 = Monday
    return static_cast<int>(w) + 1;
}

TDateTime NowLocal() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The milliseconds come from the same clock reading as the local fields, so both describe one
    // moment.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
           EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
}

std::string FormatIsoUtc(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    // Seconds are floored, so fractions are dropped rather than rounded, and a moment before 1970
    // falls to the earlier second.
    const auto seconds = floor<std::chrono::seconds>(t);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss time{seconds - day};
    DateTimeParts p;
    p.year = int(date.year());
    p.month = int(unsigned(date.month()));
    p.day = int(unsigned(date.day()));
    p.hour = int(time.hours().count());
    p.minute = int(time.minutes().count());
    p.second = int(time.seconds().count());
    return IsoDateTime(p, 'T') + "Z";
}

}  // namespace zs
