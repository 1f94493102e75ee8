/*
 * Formats and parses numbers and dates by the user's regional settings: one process-wide Settings
 * object that Initialize fills and the other functions read through Current(). The parsers are
 * small scanners that advance a shared position (ReadNumber, ParseDate, ParseTime). Their callers
 * require that position to reach the end, so trailing text fails. Each throwing function wraps its
 * Try counterpart and raises EConvertError.
 */
#include "platform/text/Locale.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/run/Errors.h"
#include "platform/text/LocaleSettings.h"
#include "platform/text/TextCodec.h"

namespace zs::locale {

// Until Initialize runs, callers see the Settings defaults: ymd order, '.' separator, UTF-8.
detail::Settings& detail::Current() {
    static Settings settings;
    return settings;
}

namespace {

using detail::Current;

std::string Format(const std::string& pattern, TDateTime value) {
    return detail::FormatPattern(Current(), pattern, value);
}

// Reads an unsigned decimal number of 1..maxDigits digits at `pos`.
bool ReadNumber(std::string_view s, std::size_t& pos, int maxDigits, int& value) {
    // Stops after maxDigits digits even when more follow, so "20251001" with 4 yields 2025; false
    // when no digit stands at pos.
    const std::size_t start = pos;
    value = 0;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])) &&
           static_cast<int>(pos - start) < maxDigits) {
        value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    return pos > start;
}

int ExpandYear(int year, std::size_t digits) {
    // One- and two-digit years go into the window (now - 50, now + 50]: in 2025, 75 gives 2075, 76
    // gives 1976 and 5 gives 2005.
    if (digits > 2)
        return year;
    // Two-digit years fall into the 100 years around now (window of 50).
    const int now = DecodeDateTime(NowLocal()).year;
    int y = now / 100 * 100 + year;
    if (y > now + 50)
        y -= 100;
    if (y <= now - 50)
        y += 100;
    return y;
}

// Date of three numbers in the given order, separated by one non-digit, non-blank character.
bool ParseDate(std::string_view s, std::size_t& pos, const std::string& order, TDateTime& result) {
    int parts[3] = {0, 0, 0};
    std::size_t yearDigits = 4;
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) {
            // A digit may not serve as separator, so a third digit in a day ("123.10.2025") fails
            // rather than being split off; month and day ranges are left to TryEncodeDate.
            if (pos >= s.size() || std::isdigit(static_cast<unsigned char>(s[pos])) ||
                std::isspace(static_cast<unsigned char>(s[pos])))
                return false;
            ++pos;
        }
        const std::size_t start = pos;
        if (!ReadNumber(s, pos, order[i] == 'y' ? 4 : 2, parts[i]))
            return false;
        if (order[i] == 'y')
            yearDigits = pos - start;
    }
    int y = 0, m = 0, d = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (order[i] == 'y')
            y = ExpandYear(parts[i], yearDigits);
        if (order[i] == 'm')
            m = parts[i];
        if (order[i] == 'd')
            d = parts[i];
    }
    return TryEncodeDate(y, m, d, result);
}

// hh:nn[:ss[.zzz]] with an optional AM/PM marker.
bool ParseTime(std::string_view s, std::size_t& pos, TDateTime& result) {
    // Hour and minute are required; seconds and a one- to three-digit fraction after '.' or ','
    // are optional; ranges are left to TryEncodeTime.
    int h = 0, n = 0, sec = 0, ms = 0;
    if (!ReadNumber(s, pos, 2, h) || pos >= s.size() || s[pos] != ':')
        return false;
    ++pos;
    if (!ReadNumber(s, pos, 2, n))
        return false;
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        if (!ReadNumber(s, pos, 2, sec))
            return false;
        if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
            ++pos;
            const std::size_t start = pos;
            if (!ReadNumber(s, pos, 3, ms))
                return false;
            // Scales the fraction to milliseconds: ".5" becomes 500, ".05" becomes 50.
            for (std::size_t k = pos - start; k < 3; ++k)
                ms *= 10;
        }
    }
    // Blanks before the marker are skipped on a copy, so pos passes them only when AM or PM is
    // taken.
    std::size_t p = pos;
    while (p < s.size() && s[p] == ' ')
        ++p;
    if (p + 2 <= s.size()) {
        const std::string_view suffix = s.substr(p, 2);
        const bool am = AsciiEqualsNoCase(suffix, "AM");
        const bool pm = AsciiEqualsNoCase(suffix, "PM");
        // 12 AM gives 0, 12 PM stays 12, 3 PM gives 15; outside 1..12 the marker stays unread, so
        // "13:00 PM" fails at the caller's end check.
        if ((am || pm) && h >= 1 && h <= 12) {
            h = (h % 12) + (pm ? 12 : 0);
            pos = p + 2;
        }
    }
    return TryEncodeTime(h, n, sec, ms, result);
}

bool DateWithOptionalTime(std::string_view s, const std::string& order, TDateTime& result) {
    std::size_t pos = 0;
    TDateTime date = 0;
    if (!ParseDate(s, pos, order, date))
        return false;
    if (pos == s.size()) {
        result = date;
        return true;
    }
    // Any run of blanks and 'T' may stand between date and time, so "2025-10-01T12:30" and
    // "2025-10-01  12:30" both read.
    if (s[pos] != ' ' && s[pos] != 'T')
        return false;
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == 'T'))
        ++pos;
    TDateTime time = 0;
    if (!ParseTime(s, pos, time) || pos != s.size())
        return false;
    // Before the zero point the day counts down while the time of day still counts up, so
    // 1899-12-29 06:00 is -1.25, not -0.75 (which would be 1899-12-30 18:00).
    result = date < 0 ? date - time : date + time;
    return true;
}

// Years 1 to 9999, as EncodeDate allows: a day number outside has no date and no whole day
// number that fits an integer.
bool InCalendar(double v) {
    return v > -693594.0 && v < 2958466.0;
}

}  // namespace

void Initialize() {
    Current() = detail::ReadSettings();
}

std::string Charset() {
    return Current().charset;
}

std::string FormatShortDate(TDateTime value) {
    return Format(Current().dateFormat, value);
}

std::string FormatLongTime(TDateTime value) {
    return Format(Current().timeFormat, value);
}

std::string FormatDateTime(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    std::string text = FormatShortDate(value);
    if (p.hour != 0 || p.minute != 0 || p.second != 0 || p.millisecond != 0)
        text += " " + FormatLongTime(value);
    return text;
}

char DecimalSeparator() {
    return Current().decimalSeparator;
}

std::string FloatToStr(double value) {
    // NaN and the infinities get fixed words, zero is plain "0".
    if (value == 0.0 || std::isnan(value) || std::isinf(value)) {
        if (std::isnan(value))
            return "NAN";
        if (std::isinf(value))
            return value > 0 ? "INF" : "-INF";
        return "0";
    }
    char buf[64];
    // One digit before the point and 14 after make 15 rounded significant digits: 1234.5 prints as
    // 1.23450000000000e+03.
    std::snprintf(buf, sizeof buf, "%.14e", value);  // 15 significant digits
    std::string text(buf);
    const std::size_t e = text.find('e');
    const int exponent = std::atoi(text.c_str() + e + 1);
    std::string digits;
    const bool negative = text[0] == '-';
    // Keeps only digits, dropping the point whatever character printf writes for it: 1234.5 gives
    // "12345" once the trailing zeros go.
    for (std::size_t i = negative ? 1 : 0; i < e; ++i)
        if (std::isdigit(static_cast<unsigned char>(text[i])))
            digits += text[i];
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const char sep = DecimalSeparator();
    std::string out = negative ? "-" : "";
    // Fixed notation when at most 15 integer digits and the magnitude is at least 0.00001: 1.5e-7
    // gives "1.5E-7", 1e20 gives "1E20".
    if (std::fabs(value) >= 0.00001 && exponent < 15) {
        if (exponent < 0) {
            out += "0";
            out += sep;
            // 0.001 has exponent -3 and digits "1", so two zeros follow "0" and the separator.
            out += std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        } else {
            const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
            // 1200 has exponent 3 and digits "12", padded with two zeros; 1234.5 splits "12345"
            // after four digits.
            if (digits.size() <= intDigits) {
                out += digits + std::string(intDigits - digits.size(), '0');
            } else {
                out += digits.substr(0, intDigits);
                out += sep;
                out += digits.substr(intDigits);
            }
        }
    } else {
        out += digits.substr(0, 1);
        if (digits.size() > 1) {
            out += sep;
            out += digits.substr(1);
        }
        out += "E" + std::to_string(exponent);
    }
    return out;
}

bool TryStrToFloat(std::string_view text, double& result) {
    const std::string_view t = TrimBlanks(text);
    if (t.empty())
        return false;
    std::string s(t);
    const char sep = DecimalSeparator();
    // Under another separator a '.' is refused rather than read as a point; then the separator
    // becomes the '.' that from_chars expects.
    if (sep != '.') {
        if (s.find('.') != std::string::npos)
            return false;
        for (char& c : s)
            if (c == sep)
                c = '.';
    }
    const char* first = s.data();
    // from_chars takes '-' but not '+'.
    if (*first == '+')
        ++first;
    double v = 0;
    const auto [end, ec] = std::from_chars(first, s.data() + s.size(), v);
    // Overflow or leftover text fails; `result` is written only on success.
    if (ec != std::errc() || end != s.data() + s.size())
        return false;
    result = v;
    return true;
}

double StrToFloat(std::string_view text) {
    double v = 0;
    if (!TryStrToFloat(text, v))
        throw EConvertError("'" + std::string(text) + "' ist keine gültige Gleitkommazahl");
    return v;
}

bool TryStrToDate(std::string_view text, TDateTime& result) {
    const std::string_view t = TrimBlanks(text);
    std::size_t pos = 0;
    TDateTime d = 0;
    // Empty text fails in ReadNumber; anything after the date, a time included, fails the end
    // check.
    if (!ParseDate(t, pos, Current().order, d) || pos != t.size())
        return false;
    result = d;
    return true;
}

TDateTime StrToDate(std::string_view text) {
    TDateTime d = 0;
    if (!TryStrToDate(text, d))
        throw EConvertError("'" + std::string(text) + "' ist kein gültiges Datum");
    return d;
}

bool TryStrToDateTime(std::string_view text, TDateTime& result) {
    const std::string_view t = TrimBlanks(text);
    if (t.empty())
        return false;
    // Stage 1: a date with an optional time, in the locale's order and in the form the
    // program sends; a time alone stands on day 0. The locale's order goes first so that a
    // short date with a two-digit year ("01.10.25") is not read as year, month and day; a
    // four-digit year in front never fits a day or month and falls through to "ymd".
    if (Current().order != "ymd" && DateWithOptionalTime(t, Current().order, result))
        return true;
    // The form the program sends is tried after the locale's order: under "dmy", "2025-10-01"
    // fails there, because the day reads "20" and another digit follows.
    if (DateWithOptionalTime(t, "ymd", result))
        return true;
    std::size_t pos = 0;
    TDateTime time = 0;
    // The time must fill the text, so "12:30 x" falls through and fails in every later stage.
    if (ParseTime(t, pos, time) && pos == t.size()) {
        result = time;
        return true;
    }
    // Stage 2: the short date form alone.
    if (TryStrToDate(t, result))
        return true;
    // Stage 3: a decimal day number.
    double v = 0;
    // Under a separator other than '.', TryStrToFloat refuses '.', so the lambda rereads the text
    // with '.' as the point: "45931.5" is taken in any locale.
    if (TryStrToFloat(t, v) || (DecimalSeparator() != '.' && [&] {
            const std::string s(t);
            const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
            return ec == std::errc() && end == s.data() + s.size();
        }())) {
        // from_chars also reads "inf" and "nan", which isfinite rejects.
        if (std::isfinite(v) && InCalendar(v)) {
            result = v;
            return true;
        }
    }
    return false;
}

TDateTime StrToDateTime(std::string_view text) {
    TDateTime v = 0;
    if (!TryStrToDateTime(text, v))
        throw EConvertError("'" + std::string(text) + "' ist kein gültiger Zeitpunkt");
    return v;
}

}  // namespace zs::locale
