#pragma once

#include <string>

#include "platform/text/DateTime.h"
#include "platform/text/WindowsDatePattern.h"

namespace zs::locale::detail {

/// The user's regional settings as the program reads them once at start. The date and time
/// patterns are in the operating system's own form: strftime on Linux, the Windows format
/// pictures ("dd.MM.yyyy", "HH:mm:ss") on Windows.
struct Settings {
    std::string dateFormat = "%Y-%m-%d";
    std::string timeFormat = "%H:%M:%S";
    char decimalSeparator = '.';
    std::string charset = "UTF-8";
    /// Order of day, month and year in the short date form, e.g. "dmy".
    std::string order = "ymd";
    /// Day and month names and the AM/PM designators for the Windows patterns.
    DateNames names;
};

Settings& Current();

/// Reads the settings from the operating system (platform/posix or platform/win).
Settings ReadSettings();
/// Formats a date-time by a pattern of the settings' form.
std::string FormatPattern(const Settings& settings, const std::string& pattern, TDateTime value);

}  // namespace zs::locale::detail
