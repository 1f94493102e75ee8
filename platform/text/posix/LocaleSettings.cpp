#include "platform/text/LocaleSettings.h"

#include <langinfo.h>

#include <clocale>
#include <ctime>

namespace zs::locale::detail {
namespace {

std::string FourDigitYear(std::string fmt) {
    for (std::size_t i = 0; i + 1 < fmt.size(); ++i) {
        if (fmt[i] == '%') {
            if (fmt[i + 1] == 'y')
                fmt[i + 1] = 'Y';
            ++i;
        }
    }
    return fmt;
}

std::string OrderOf(const std::string& fmt) {
    std::string order;
    for (std::size_t i = 0; i + 1 < fmt.size(); ++i) {
        if (fmt[i] != '%')
            continue;
        switch (fmt[++i]) {
            case 'd':
            case 'e':
                order += 'd';
                break;
            case 'm':
                order += 'm';
                break;
            case 'Y':
            case 'y':
                order += 'y';
                break;
            case 'F':
                order += "ymd";
                break;
            case 'D':
                order += "mdy";
                break;
            default:
                break;
        }
    }
    return order.size() == 3 ? order : "ymd";
}

std::tm ToTm(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    std::tm tm{};
    tm.tm_year = p.year - 1900;
    tm.tm_mon = p.month - 1;
    tm.tm_mday = p.day;
    tm.tm_hour = p.hour;
    tm.tm_min = p.minute;
    tm.tm_sec = p.second;
    tm.tm_wday = IsoWeekday(value) % 7;
    return tm;
}

}  // namespace

// Takes the user's locale from the environment (LC_ALL, LC_TIME, LANG, ...) for the whole
// process.
Settings ReadSettings() {
    if (std::setlocale(LC_ALL, "") == nullptr)
        std::setlocale(LC_ALL, "C");
    Settings s;
    const char* timeLocale = std::setlocale(LC_TIME, nullptr);
    const std::string name = timeLocale ? timeLocale : "C";
    const bool posix = name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
    if (!posix) {
        s.dateFormat = FourDigitYear(nl_langinfo(D_FMT));
        s.timeFormat = nl_langinfo(T_FMT);
        if (s.timeFormat.empty())
            s.timeFormat = "%H:%M:%S";
    }
    s.order = OrderOf(s.dateFormat);
    const std::lconv* lc = std::localeconv();
    s.decimalSeparator = lc && lc->decimal_point && *lc->decimal_point ? *lc->decimal_point : '.';
    // The C and POSIX locales name no character set of their own: the console gets UTF-8.
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    const std::string ctypeName = ctype ? ctype : "C";
    s.charset = ctypeName == "C" || ctypeName == "POSIX" ? "UTF-8" : nl_langinfo(CODESET);
    // Numbers inside the program (JSON, SQL parameters, number parsing) stay in the C form;
    // the user's separator is applied only where a setting asks for it.
    std::setlocale(LC_NUMERIC, "C");
    return s;
}

std::string FormatPattern(const Settings&, const std::string& pattern, TDateTime value) {
    const std::tm tm = ToTm(value);
    char buf[128];
    const std::size_t n = std::strftime(buf, sizeof buf, pattern.c_str(), &tm);
    return std::string(buf, n);
}

}  // namespace zs::locale::detail
