#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/text/DateTime.h"

namespace zs::locale {

/// Names a date pattern may ask for; English unless the regional settings give others.
struct DateNames {
    /// Monday first, as the ISO weekday number counts.
    std::array<std::string, 7> shortDays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    std::array<std::string, 7> longDays{"Monday", "Tuesday",  "Wednesday", "Thursday",
                                        "Friday", "Saturday", "Sunday"};
    std::array<std::string, 12> shortMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> longMonths{"January",   "February", "March",    "April",
                                           "May",       "June",     "July",     "August",
                                           "September", "October",  "November", "December"};
    std::string am = "AM";
    std::string pm = "PM";
};

/// Formats by a Windows date or time format picture: a single letter is the unpadded field
/// (d, M, h, H, m, s), a doubled one the two-digit field (dd, MM, hh, HH, mm, ss); ddd/dddd
/// and MMM/MMMM are the short and long day and month names; t and tt the first letter and the
/// whole AM/PM designator; g and gg (the era) are left out; text in single quotes is taken as
/// it is ('' is one quote). Every run of y gives the four-digit year: the short date the
/// program shows and reads back always carries the century.
std::string FormatWindowsPattern(std::string_view pattern, TDateTime value,
                                 const DateNames& names = {});

/// Order of day, month and year in a Windows date pattern ("dmy" for "dd.MM.yyyy"); "ymd"
/// when the pattern does not hold all three.
std::string WindowsPatternOrder(std::string_view pattern);

}  // namespace zs::locale
