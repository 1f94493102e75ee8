/*
 * Builds the date, time, number and charset settings from the user's Windows locale and the
 * console's code page, and formats dates with the Windows-style patterns that locale supplies,
 * using the day, month and AM/PM names read here.
 */
#include "platform/text/LocaleSettings.h"

#include "platform/text/win/WideText.h"

namespace zs::locale::detail {
namespace {

std::string Info(LCTYPE type, const std::string& fallback) {
    wchar_t buffer[128];
    // GetLocaleInfoEx counts the terminating null, so n > 1 means a non-empty value and n - 1
    // drops the null; a result of 0 (failure, or a value that does not fit 128 characters) gives
    // the fallback.
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, 128);
    return n > 1 ? win::Narrow(std::wstring_view(buffer, static_cast<std::size_t>(n - 1)))
                 : fallback;
}

template <std::size_t N>
void ReadNames(std::array<std::string, N>& names, LCTYPE first) {
    // Reads the constants first, first + 1, and so on, e.g. the seven day names from
    // LOCALE_SDAYNAME1; an entry that cannot be read keeps the value it already had.
    for (std::size_t i = 0; i < N; ++i)
        names[i] = Info(first + static_cast<LCTYPE>(i), names[i]);
}

}  // namespace

Settings ReadSettings() {
    Settings s;
    s.dateFormat = Info(LOCALE_SSHORTDATE, "yyyy-MM-dd");
    s.timeFormat = Info(LOCALE_STIMEFORMAT, "HH:mm:ss");
    s.order = WindowsPatternOrder(s.dateFormat);
    const std::string decimal = Info(LOCALE_SDECIMAL, ".");
    s.decimalSeparator = decimal.size() == 1 ? decimal[0] : '.';
    const UINT consoleCp = GetConsoleOutputCP();
    // A console output code page of 0 falls back to the OEM code page; e.g. 850 becomes "cp850", a
    // name CodePageOf in SystemCodec accepts.
    const UINT cp = consoleCp != 0 ? consoleCp : GetOEMCP();
    s.charset = cp == CP_UTF8 ? "UTF-8" : "cp" + std::to_string(cp);
    ReadNames(s.names.shortDays, LOCALE_SABBREVDAYNAME1);
    ReadNames(s.names.longDays, LOCALE_SDAYNAME1);
    ReadNames(s.names.shortMonths, LOCALE_SABBREVMONTHNAME1);
    ReadNames(s.names.longMonths, LOCALE_SMONTHNAME1);
    s.names.am = Info(LOCALE_S1159, "");
    s.names.pm = Info(LOCALE_S2359, "");
    return s;
}

std::string FormatPattern(const Settings& settings, const std::string& pattern, TDateTime value) {
    return FormatWindowsPattern(pattern, value, settings.names);
}

}  // namespace zs::locale::detail
