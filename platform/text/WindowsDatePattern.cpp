/*
 * Expands a Windows date or time picture by walking it in runs of one repeated character, each run
 * rendered once from the decoded date, with quoted text copied as it stands. WindowsPatternOrder
 * scans the same runs to learn the order in which day, month and year appear.
 */
#include "platform/text/WindowsDatePattern.h"

#include <cstdio>

namespace zs::locale {
namespace {

std::string Number(int value, int width) {
    char buf[16];
    // Zero-pads to width but never cuts: width 1 pads nothing and 12 stays "12".
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return buf;
}

// A field of one or two letters: unpadded or two digits wide.
std::string Field(int value, std::size_t run) {
    return Number(value, run >= 2 ? 2 : 1);
}

std::string Designator(const std::string& text, std::size_t run) {
    // A single t gives only the designator's first byte.
    return run >= 2 ? text : text.substr(0, 1);
}

}  // namespace

std::string FormatWindowsPattern(std::string_view pattern, TDateTime value,
                                 const DateNames& names) {
    const DateTimeParts p = DecodeDateTime(value);
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\'') {
            ++i;
            while (i < pattern.size()) {
                // Inside quotes a doubled quote writes one quote; a single one closes, and an
                // unclosed quote runs to the end of the pattern.
                if (pattern[i] == '\'') {
                    if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                        out += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += pattern[i++];
            }
            continue;
        }
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        // Hour 0 becomes 12 and 13 becomes 1.
        const int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
        switch (c) {
            case 'd':
                // Three d give the short day name and four or more the long one, indexed from the
                // ISO weekday minus one.
                if (run <= 2)
                    out += Field(p.day, run);
                else
                    out += (run == 3
                                ? names.shortDays
                                : names.longDays)[static_cast<std::size_t>(IsoWeekday(value) - 1)];
                break;
            case 'M':
                if (run <= 2)
                    out += Field(p.month, run);
                else
                    out += (run == 3 ? names.shortMonths
                                     : names.longMonths)[static_cast<std::size_t>(p.month - 1)];
                break;
            case 'y':
                out += Number(p.year, 4);
                break;
            case 'g':
                break;
            case 'h':
                out += Field(hour12, run);
                break;
            case 'H':
                out += Field(p.hour, run);
                break;
            case 'm':
                out += Field(p.minute, run);
                break;
            case 's':
                out += Field(p.second, run);
                break;
            case 't':
                out += Designator(p.hour < 12 ? names.am : names.pm, run);
                break;
            default:
                // Any other character, separators included, is copied as often as it repeats.
                out.append(run, c);
                break;
        }
        i += run;
    }
    return out;
}

std::string WindowsPatternOrder(std::string_view pattern) {
    std::string order;
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        // A run of two quotes is a literal quote and leaves the state as it was; d and M count
        // only as one or two letters, so names are not taken for fields, and only the first of
        // each counts.
        if (c == '\'')
            quoted = run % 2 == 1 ? !quoted : quoted;
        else if (!quoted && ((c == 'd' || c == 'M') && run <= 2) &&
                 order.find(c == 'd' ? 'd' : 'm') == std::string::npos)
            order += c == 'd' ? 'd' : 'm';
        else if (!quoted && c == 'y' && order.find('y') == std::string::npos)
            order += 'y';
        i += run;
    }
    // "dddd, d. MMMM yyyy" yields only "dy", so it falls back to "ymd".
    return order.size() == 3 ? order : "ymd";
}

}  // namespace zs::locale
