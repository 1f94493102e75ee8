/*
 * Builds reproducible deliveries and a matching workshop script from one 32-bit seed, drawing only
 * raw std::mt19937 values through Below, Chance and Pick. The constructor draws six existing
 * bookings from the seed, and WorkshopSql appends them as ZEITERFA rows to the fixed script. Spans
 * first rebuilds the previous delivery by recursion. It then fills each position either with a
 * variation of that delivery's span at the same position (Again) or with a new span (Fresh), which
 * draws the employee, activity, remark, flag and one of several time patterns (PlanTimes).
 * DownloadReply turns the spans into JSON elements and adds start states drawn from a second
 * stream. Every value follows from the order of the draws, so inserting, removing or reordering a
 * draw changes all later values for a seed.
 */
#include "support/GeneratedDeliveries.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "platform/text/DateTime.h"
#include "support/TestDatabase.h"

namespace zs::test {
namespace {

using Span = GeneratedDeliveries::Span;

// std::mt19937's sequence is the same everywhere, the standard distributions' are not: every
// draw goes through these.
std::uint32_t Below(std::mt19937& r, std::size_t n) {
    // The remainder keeps the result in 0 to n-1: Below(r, 100) gives 0 to 99. n must not be zero.
    return static_cast<std::uint32_t>(r() % n);
}

bool Chance(std::mt19937& r, std::uint32_t percent) {
    // Chance(r, 15) is true for the draws 0 to 14, about 15 times in 100. It always uses one draw,
    // even for 0 or 100 percent.
    return Below(r, 100) < percent;
}

template <class T>
const T& Pick(std::mt19937& r, const std::vector<T>& v) {
    // The vector must not be empty. The reference lives only as long as the vector, and callers
    // that pass a temporary list copy the element within the same statement.
    return v[Below(r, v.size())];
}

std::int32_t Day(int year, int month, int day) {
    return static_cast<std::int32_t>(EncodeDate(year, month, day));
}

// Spans fall on the days from 2026-05-25 on, across a month's end and the roster changes.
const std::int32_t kFirstDay = Day(2026, 5, 25);
// A start day is kFirstDay plus 0 to 56.
constexpr std::uint32_t kDays = 57;
const std::int32_t kLastValidDay = Day(9999, 12, 31);
constexpr int kHour = 3600;

const std::vector<std::string> kOnRoster = {"E01", "E02", "E03", "E04", "E05", "E06", "E07", "E08"};
// No roster at all; a roster only from 2026-07-01 on; the empty employee number.
const std::vector<std::string> kOthers = {"OHNE", "NEU", ""};

// Characters of the remarks, as UTF-8: what the columns hold (ISO8859_1), and what JSON escapes.
const std::vector<std::string> kRemarkCharacters = {"a",  "b",  "c", " ", "Ö", "l", "ß",  "é", "\"",
                                                    "\\", "\n", "1", "-", "ü", "Z", "\t", ":"};
// The duplicate 0 makes an empty remark twice as likely as each other short length: 2 chances in
// 6.
const std::vector<std::size_t> kShortRemarks = {0, 0, 1, 2, 17, 80};
// Around the lengths at which a remark is read within its row or from its blob, and written as a
// text or as a blob.
const std::vector<std::size_t> kLongRemarks = {999, 1000, 1001, 1500, 7999, 8000, 8001, 8998};

std::string Remark(std::mt19937& r) {
    // About 15 in 100 remarks take a long length, the rest a short one.
    const std::size_t length = Chance(r, 15) ? Pick(r, kLongRemarks) : Pick(r, kShortRemarks);
    std::string text;
    const std::uint32_t start = Below(r, kRemarkCharacters.size());
    // The characters are taken in turn from a random start: start 15 and length 3 give tab, colon
    // and "a". The length counts entries, not bytes, so the two-byte letters make the UTF-8 text
    // longer than length.
    for (std::size_t i = 0; i < length; ++i)
        text += kRemarkCharacters[(start + i) % kRemarkCharacters.size()];
    return text;
}

// Activity, order and offer: most need nothing, some an order or an offer (given, missing or
// unknown), some earn a travel or an assembly allowance; one activity is unknown.
void Activity(std::mt19937& r, Span& s) {
    // One draw of 0 to 99 picks the activity: 50 WART, 22 FERT, 8 OFFR, 10 MONT, 7 REIS, and 3
    // LACK, which has no TAETIGKE row in the script. Only the chosen branch sets its fields, so a
    // span whose activity is drawn again keeps any order or offer from before.
    const std::uint32_t k = Below(r, 100);
    if (k < 50) {
        s.tanumm = "WART";
    } else if (k < 72) {
        s.tanumm = "FERT";
        s.anumm = Pick(r, std::vector<std::string>{"A1", "A2", "A3", "A9", ""});
        if (Chance(r, 20))
            s.ofnumm = "O1";
    } else if (k < 80) {
        s.tanumm = "OFFR";
        s.ofnumm = Pick(r, std::vector<std::string>{"O1", "O3", ""});
    } else if (k < 90) {
        s.tanumm = "MONT";
        s.anumm = Pick(r, std::vector<std::string>{"A1", "A3", ""});
    } else if (k < 97) {
        s.tanumm = "REIS";
    } else {
        s.tanumm = "LACK";
    }
}

void Times(Span& s, std::int32_t day, int from, std::int32_t endDay, int to) {
    s.anfangTag = day;
    s.anfangSekunde = from;
    s.endeTag = endDay;
    s.endeSekunde = to;
}

// A start on the quarter hour between `fromHour` and `toHour`.
int QuarterHour(std::mt19937& r, int fromHour, int toHour) {
    // toHour is exclusive: QuarterHour(r, 5, 19) draws one of 56 quarters, 05:00 to 18:45, as
    // seconds 18000 to 67500.
    return fromHour * kHour + static_cast<int>(Below(r, (toHour - fromHour) * 4)) * 900;
}

// The times of a span of kind `kind` (0 to 99, see the cases); the kinds that meet another span
// take its employee too.
void PlanTimes(std::mt19937& r, Span& s, std::uint32_t kind, const std::vector<Span>& before,
               const std::vector<Span>& bookings) {
    // The day is drawn before the kind is looked at, whether or not the kind uses it.
    const std::int32_t day = kFirstDay + static_cast<std::int32_t>(Below(r, kDays));
    if (kind < 40) {  // within a day
        const int from = QuarterHour(r, 5, 19);
        // The span lasts 15 minutes to 9 hours and is capped at 23:59 so the end stays on the
        // start day. A start at 18:45 with the longest draw would end at 27:45 and becomes 86340.
        const int to = std::min(from + 900 + static_cast<int>(Below(r, 36)) * 900, 24 * kHour - 60);
        Times(s, day, from, day, to);
    } else if (kind < 50) {  // across midnight
        // Starts 20:00 to 23:45 and ends the next day between 01:00 and 06:45.
        Times(s, day, QuarterHour(r, 20, 24), day + 1, QuarterHour(r, 1, 7));
    } else if (kind < 55) {  // over several days
        // Ends two or three days later, between 02:00 and 09:45.
        Times(s, day, QuarterHour(r, 18, 24), day + 2 + static_cast<std::int32_t>(Below(r, 2)),
              QuarterHour(r, 2, 10));
    } else if (kind < 60) {  // ending at midnight
        // The end is second 0 of the next day, not 24:00 of the start day.
        Times(s, day, QuarterHour(r, 16, 23), day + 1, 0);
    } else if (kind < 64) {  // of no length
        const int at = QuarterHour(r, 6, 18);
        Times(s, day, at, day, at);
    } else if (kind < 70 && !bookings.empty()) {  // meeting a booking already there
        // This branch is taken only while bookings exist. Without any, kinds 64 to 69 fall through
        // to the next branch that applies.
        const Span& b = Pick(r, bookings);
        s.minumm = b.minumm;
        // A booking of no length is met exactly at its start. Any other booking is overlapped from
        // half an hour before: a booking from 10:00 to 11:30 gives 09:30 to 11:00.
        const int from =
            b.anfangSekunde == b.endeSekunde ? b.anfangSekunde : b.anfangSekunde - kHour / 2;
        Times(s, b.anfangTag, from, b.anfangTag, from + kHour + 1800);
    } else if (kind < 75 && !before.empty()) {  // meeting a span of the same delivery
        // The last span built so far in this delivery. The new span is that span moved by half an
        // hour, so the two overlap when the earlier one lasts longer than 30 minutes.
        const Span& b = before.back();
        s.minumm = b.minumm;
        Times(s, b.anfangTag, b.anfangSekunde + 1800, b.endeTag, b.endeSekunde + 1800);
        // Keeps a same-day end before midnight: 23:45 would become 24:15 and is set to 23:59.
        if (s.endeTag == s.anfangTag && s.endeSekunde >= 24 * kHour)
            s.endeSekunde = 24 * kHour - 60;
        // A time-only span met this way also stays on day zero and is written without a date.
        s.timeOnly = b.timeOnly;
    } else if (kind < 79) {  // starting where a trigger refuses it
        // Hours turns 05:30, 13:15 and 14:45 into 5.5, 13.25 and 14.75, inside the bands the
        // workshop triggers test.
        const int from =
            Pick(r, std::vector<int>{5 * kHour + 1800, 13 * kHour + 900, 14 * kHour + 2700});
        Times(s, day, from, day, from + kHour);
    } else if (kind < 82) {  // time-only values: day zero
        const int from = QuarterHour(r, 6, 12);
        // Both ends fall on day zero. The span lasts 15 minutes to 4 hours.
        Times(s, 0, from, 0, from + static_cast<int>(1 + Below(r, 16)) * 900);
        s.timeOnly = true;
    } else if (kind < 86) {  // the last valid days
        // One of the 31 days up to and including kLastValidDay.
        const std::int32_t last = kLastValidDay - static_cast<std::int32_t>(Below(r, 31));
        const int from = QuarterHour(r, 6, 16);
        // from is drawn before this test either way, so the order of draws does not depend on the
        // choice. The night variant always ends on kLastValidDay itself, so it ends on the next
        // day only when last is the day before.
        if (last < kLastValidDay && Chance(r, 30))
            Times(s, last, QuarterHour(r, 20, 24), kLastValidDay, QuarterHour(r, 1, 7));
        else
            Times(s, last, from, last, from + kHour * static_cast<int>(1 + Below(r, 6)));
    } else {  // an activity switch in the first minute: a span of seconds, then the rest
        // Exactly 20 seconds from 07:00. Spans recognises this length and adds the rest of the
        // morning after it.
        Times(s, day, 7 * kHour, day, 7 * kHour + 20);
    }
}

Span Fresh(std::mt19937& r, const std::vector<Span>& before, const std::vector<Span>& bookings) {
    Span s;
    // About 8 in 100 spans go to an employee without a roster, the one whose roster starts late,
    // or the empty employee number.
    s.minumm = Chance(r, 8) ? Pick(r, kOthers) : Pick(r, kOnRoster);
    Activity(r, s);
    s.bemerkung = Remark(r);
    // Two of the five choices are empty, so about 40 in 100 spans have a null KENNZEICHEN.
    s.kennzeichen = Pick(r, std::vector<std::string>{"", "", "S", "E", "B"});
    // Every span draws in this order: employee, activity, remark, flag, kind, times.
    PlanTimes(r, s, Below(r, 100), before, bookings);
    return s;
}

// The same employee and start, delivered again with other values.
Span Again(std::mt19937& r, Span s) {
    // Employee, start day and start second are kept, so the repeated span has the key of the
    // earlier one.
    s.bemerkung = Remark(r);
    // Half the spans gain 15 minutes when the end stays before midnight on the start day. When
    // that does not apply, half of the rest become of no length, and the others keep their end.
    if (Chance(r, 50) && s.endeTag == s.anfangTag && s.endeSekunde + 900 < 24 * kHour)
        s.endeSekunde += 900;
    else if (Chance(r, 50))
        s.endeSekunde = s.anfangSekunde;
    // About 30 in 100 also redraw the activity, which keeps the fields the new branch does not
    // set.
    if (Chance(r, 30))
        Activity(r, s);
    return s;
}

std::string TimeText(std::int32_t day, int second) {
    // Only the date of the decoded day is used. The time fields come from the second of the day:
    // 37800 gives 10:30:00.
    DateTimeParts p = DecodeDateTime(day);
    p.hour = second / kHour;
    p.minute = second / 60 % 60;
    p.second = second % 60;
    return IsoDateTime(p);
}

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    // Only quote, backslash, line feed and tab are escaped, the special characters the remarks
    // contain. Every other byte, including the UTF-8 letters, is copied as it is.
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

// Used for order, offer and flag, where empty means JSON null. The employee number goes through
// JsonText instead, so the empty one is written as "".
std::string JsonNullable(const std::string& text) {
    return text.empty() ? "null" : JsonText(text);
}

std::string Element(const Span& s) {
    // A time-only span drops the first 11 characters, the date and its separator, so only the time
    // of day is written.
    const auto time = [&s](std::int32_t day, int second) {
        const std::string t = TimeText(day, second);
        return JsonText(s.timeOnly ? t.substr(11) : t);
    };
    // The keys always come in this order, so the same span gives the same bytes.
    return "{\"ANFANG\":" + time(s.anfangTag, s.anfangSekunde) +
           ",\"ENDE\":" + time(s.endeTag, s.endeSekunde) + ",\"MINUMM\":" + JsonText(s.minumm) +
           ",\"TANUMM\":" + JsonText(s.tanumm) + ",\"OFNUMM\":" + JsonNullable(s.ofnumm) +
           ",\"ANUMM\":" + JsonNullable(s.anumm) + ",\"BEMERKUNG\":" + JsonText(s.bemerkung) +
           ",\"KENNZEICHEN\":" + JsonNullable(s.kennzeichen) + "}";
}

std::string StartState(std::mt19937& r) {
    // Start states fall on the same days as the spans, and the three times of one state share its
    // day.
    const std::int32_t day = kFirstDay + static_cast<std::int32_t>(Below(r, kDays));
    // Each time is null in about 25 of 100 cases, otherwise a quarter hour from 06:00 to 19:45.
    const auto when = [&r, day] {
        return Chance(r, 25) ? std::string("null") : JsonText(TimeText(day, QuarterHour(r, 6, 20)));
    };
    // XX has no MITARBEI row; about 15 in 100 states use it.
    const std::string minumm = Chance(r, 15) ? std::string("XX") : Pick(r, kOnRoster);
    return "{\"MINUMM\":" + JsonText(minumm) + ",\"MIARBSTART\":" + when() +
           ",\"MITATSTART\":" + when() + ",\"LASTTS\":" + when() + "}";
}

// Empty text becomes SQL NULL, so the bookings with an empty remark store none.
std::string Sql(const std::string& text) {
    return text.empty() ? "NULL" : "'" + text + "'";
}

std::string SqlDate(std::int32_t day) {
    return "'" + IsoDate(DecodeDateTime(day)) + "'";
}

std::string Hours(int second) {
    char text[32];
    // Seconds as hours with six decimals, the form in which the statements and the triggers
    // compare times: 37800 gives 10.500000.
    std::snprintf(text, sizeof text, "%.6f", second / 3600.0);
    return text;
}

// Allowance kinds, activities, orders, employees, shifts (weekdays 1 to 7; none on Sundays; the
// shift "" of a day without roster entry on Mondays to Wednesdays), the duty roster and the
// rounding settings.
constexpr const char* kWorkshop = R"(INSERT INTO TABZL (ZLKENNZ, ZLEINHEIT) VALUES ('...', '');
INSERT INTO TABZL (ZLKENNZ, ZLEINHEIT) VALUES ('WZ', 'STD');
INSERT INTO TABZL (ZLKENNZ, ZLEINHEIT) VALUES ('M1', 'STK');
INSERT INTO TABZL (ZLKENNZ, ZLEINHEIT) VALUES ('MZ', '%');
INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT, TAMONT, TAWEGZUL) VALUES ('WART', 'Wartung', 'A', 'WART', 1, 0, '...');
INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT, TAMONT, TAWEGZUL) VALUES ('FERT', 'Fertigung', 'P', 'FERT', 1, 0, '...');
INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT, TAMONT, TAWEGZUL) VALUES ('OFFR', 'Angebot', 'O', 'OFFR', 1, 0, '...');
INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT, TAMONT, TAWEGZUL) VALUES ('MONT', 'Montage', 'A', 'MONT', 1, 1, 'WZ');
INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT, TAMONT, TAWEGZUL) VALUES ('REIS', 'Reise', 'A', 'REIS', 1, 0, 'WZ');
INSERT INTO AUFTRAG (ANUMM, AOFNUMM, ASMONTZULG) VALUES ('A1', 'O1', 'MZ');
INSERT INTO AUFTRAG (ANUMM, AOFNUMM, ASMONTZULG) VALUES ('A2', NULL, '...');
INSERT INTO AUFTRAG (ANUMM, AOFNUMM, ASMONTZULG) VALUES ('A3', 'O3', 'M1');
INSERT INTO SCHICHTEN (SCSCHICHT, SCTAG, SCVON, SCBIS, SCP1VON, SCP1BIS, SCP1BEZ, SCP2VON, SCP2BIS, SCP2BEZ, SCUEVOR, SCUENACH, SCUEKENNZ, SCKERNANF, SCKERNEND) SELECT 'TAG', t.N, 7.0, 16.0, 9.0, 9.25, 1, 12.0, 12.5, 0, 7.0, 16.0, 'UE1', 9.0, 15.0 FROM (SELECT 1 AS N FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE UNION ALL SELECT 3 FROM RDB$DATABASE UNION ALL SELECT 4 FROM RDB$DATABASE UNION ALL SELECT 5 FROM RDB$DATABASE) t;
INSERT INTO SCHICHTEN (SCSCHICHT, SCTAG, SCVON, SCBIS, SCUEVOR, SCUENACH, SCUEKENNZ) VALUES ('TAG', 6, 8.0, 12.0, 8.0, 12.0, 'UE2');
INSERT INTO SCHICHTEN (SCSCHICHT, SCTAG, SCVON, SCBIS, SCP1VON, SCP1BIS, SCP1BEZ, SCUEVOR, SCUENACH, SCUEKENNZ) SELECT 'SPAET', t.N, 14.0, 22.0, 18.0, 18.5, 1, 14.0, 22.0, 'UE3' FROM (SELECT 1 AS N FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE UNION ALL SELECT 3 FROM RDB$DATABASE UNION ALL SELECT 4 FROM RDB$DATABASE UNION ALL SELECT 5 FROM RDB$DATABASE UNION ALL SELECT 6 FROM RDB$DATABASE) t;
INSERT INTO SCHICHTEN (SCSCHICHT, SCTAG, SCVON, SCBIS, SCUEVOR, SCUENACH, SCUEKENNZ) SELECT '', t.N, 7.0, 15.0, 7.0, 15.0, 'UE0' FROM (SELECT 1 AS N FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE UNION ALL SELECT 3 FROM RDB$DATABASE) t;
INSERT INTO DIENSTPL (DPMINUMM, DPDATUM, DPSCHICHT) SELECT 'E0' || t.N, '2026-01-01', IIF(t.N < 5, 'TAG', 'SPAET') FROM (SELECT 1 AS N FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE UNION ALL SELECT 3 FROM RDB$DATABASE UNION ALL SELECT 4 FROM RDB$DATABASE UNION ALL SELECT 5 FROM RDB$DATABASE UNION ALL SELECT 6 FROM RDB$DATABASE UNION ALL SELECT 7 FROM RDB$DATABASE UNION ALL SELECT 8 FROM RDB$DATABASE) t;
INSERT INTO DIENSTPL (DPMINUMM, DPDATUM, DPSCHICHT) VALUES ('E03', '2026-06-15', 'SPAET');
INSERT INTO DIENSTPL (DPMINUMM, DPDATUM, DPSCHICHT) VALUES ('E06', '2026-06-20', 'TAG');
INSERT INTO DIENSTPL (DPMINUMM, DPDATUM, DPSCHICHT) VALUES ('NEU', '2026-07-01', 'TAG');
INSERT INTO DIENSTPL (DPMINUMM, DPDATUM, DPSCHICHT) VALUES ('', '2026-01-01', 'TAG');
INSERT INTO MITARBEI (MINUMM, MINAME, MIONLINEZEIT) SELECT DPMINUMM, 'Name ' || DPMINUMM, 1 FROM DIENSTPL WHERE DPDATUM = '2026-01-01';
INSERT INTO MITARBEI (MINUMM, MINAME, MIONLINEZEIT) VALUES ('OHNE', 'Ohne Dienstplan', 1);
INSERT INTO MITARBEI (MINUMM, MINAME, MIONLINEZEIT) VALUES ('NEU', 'Neu ab Juli', 1);
INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'BDETOLANFA', '15');
INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'BDETOLENDE', '10');
CREATE EXCEPTION GENERIERT_ABGEWIESEN 'vom Trigger abgewiesen';
CREATE TRIGGER GENERIERT_ZEITDAT_EIN FOR ZEITDAT BEFORE INSERT OR UPDATE AS BEGIN IF (NEW.ANFANG BETWEEN 5.49 AND 5.51) THEN EXCEPTION GENERIERT_ABGEWIESEN; END;
CREATE TRIGGER GENERIERT_ZEITERFA_EIN FOR ZEITERFA BEFORE INSERT AS BEGIN IF (NEW.ZEANFANG BETWEEN 13.24 AND 13.26) THEN EXCEPTION GENERIERT_ABGEWIESEN; END;
CREATE TRIGGER GENERIERT_ZEITDAT_AUS FOR ZEITDAT BEFORE DELETE AS BEGIN IF (OLD.ANFANG BETWEEN 14.74 AND 14.76) THEN EXCEPTION GENERIERT_ABGEWIESEN; END;
)";

}  // namespace

GeneratedDeliveries::GeneratedDeliveries(std::uint32_t seed) : seed_(seed) {
    // The bookings use the seed directly, a stream apart from those of the deliveries and start
    // states.
    std::mt19937 r(seed);
    for (int i = 0; i < 6; ++i) {
        Span b;
        b.minumm = Pick(r, kOnRoster);
        b.tanumm = "WART";
        // Even-numbered bookings carry a remark. The others have none, which WorkshopSql writes as
        // NULL.
        b.bemerkung = i % 2 == 0 ? "schon gebucht" : "";
        // Employee and day are drawn independently, so two bookings can share both.
        const std::int32_t day = kFirstDay + static_cast<std::int32_t>(Below(r, kDays));
        // One of no length: a span starting then meets its key, not its time.
        if (i == 0)
            Times(b, day, 8 * kHour, day, 8 * kHour);
        else
            Times(b, day, 10 * kHour, day, 11 * kHour + 1800);
        bookings_.push_back(b);
    }
}

std::string GeneratedDeliveries::WorkshopSql() const {
    std::string sql = kWorkshop;
    // Firebird's UPDATE OR INSERT updates the row with the same primary key instead of failing on
    // it. All columns other than employee, date, times and remark are fixed values.
    for (const Span& b : bookings_)
        sql +=
            "UPDATE OR INSERT INTO ZEITERFA (ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZEENDE, ZEPAUSEN, "
            "ZEPAUBEZ, ZETARMTAT, ZEBEMER, ZEZUKZ, ZEZUME, ZESTUECK) VALUES ('" +
            b.minumm + "', " + SqlDate(b.anfangTag) + ", " + Hours(b.anfangSekunde) + ", " +
            Hours(b.endeSekunde) + ", 0, 0, 'WART', " + Sql(b.bemerkung) + ", '...', 0, 0);\n";
    return sql;
}

std::vector<Span> GeneratedDeliveries::Spans(std::size_t size, int delivery) const {
    // Each delivery has its own stream: seed 1 gives 7920 for delivery 0 and 7921 for delivery 1.
    // Unsigned arithmetic wraps for large seeds.
    std::mt19937 r(seed_ * 7919u + static_cast<std::uint32_t>(delivery) + 1u);
    // Recurses down to delivery 0, so delivery n rebuilds all n earlier ones on each call. Each
    // uses its own seed, so they are the spans their replies held.
    const std::vector<Span> earlier =
        delivery > 0 ? Spans(size, delivery - 1) : std::vector<Span>{};
    std::vector<Span> spans;
    while (spans.size() < size) {
        // Where the previous delivery has a span at this position, that span is repeated in about
        // 35 of 100 cases. Positions are matched by index, inserted rests included.
        if (spans.size() < earlier.size() && Chance(r, 35))
            spans.push_back(Again(r, earlier[spans.size()]));
        else
            spans.push_back(Fresh(r, spans, bookings_));
        // The span of seconds at an activity switch is followed by the rest of the hours.
        const Span& last = spans.back();
        // A span of exactly 20 seconds is followed at once by its rest, from its end to 12:00 on
        // the start day, if the delivery has room. The last position may therefore hold the short
        // span alone.
        if (spans.size() < size && last.endeSekunde == last.anfangSekunde + 20) {
            // The rest keeps the short span's employee, activity, remark and flag.
            Span rest = last;
            Times(rest, last.anfangTag, last.endeSekunde, last.anfangTag, 12 * kHour);
            spans.push_back(rest);
        }
    }
    return spans;
}

std::string GeneratedDeliveries::DownloadReply(std::size_t size, int delivery) const {
    std::string zeiten;
    // The spans are rebuilt on each call, so the same arguments give the same text.
    for (const Span& s : Spans(size, delivery))
        zeiten += (zeiten.empty() ? "" : ",") + Element(s);
    // A separate stream, so a change in how spans are drawn leaves the start states alone. There
    // are three of them whatever the size.
    std::mt19937 r(seed_ * 104729u + static_cast<std::uint32_t>(delivery));
    std::string mitzeiten;
    for (int i = 0; i < 3; ++i)
        mitzeiten += (mitzeiten.empty() ? "" : ",") + StartState(r);
    // A size of 0 gives an empty zeiten array.
    return "{\"zeiten\":[" + zeiten + "],\"mitzeiten\":[" + mitzeiten + "]}";
}

std::vector<std::vector<std::vector<std::string>>> GeneratedDeliveries::StoredRows(
    const TestDatabase& db) {
    // Each query orders its rows by the table's key columns, so two databases can be compared row
    // by row.
    return {db.rows("select * from ZEITDAT order by MINUMM, DATUM, ANFANG"),
            db.rows("select * from ZEITERFA order by ZEMINUMM, ZEAUFZDAT, ZEANFANG"),
            db.rows("select MINUMM, MINAME, MIONLINEZEIT, MIAUSTR, MIARBSTART, MITATSTART from "
                    "MITARBEI order by MINUMM")};
}

}  // namespace zs::test
