#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/run/Errors.h"
#include "platform/text/DateTime.h"
#include "sync/download/DownloadReply.h"

namespace zs {
namespace {

struct HoursCase {
    int h, m, s;
    double hours;
};

TEST(DateTimeToHours, RoundsToWholeMinutesThenHundredths) {
    const HoursCase cases[] = {
        {0, 0, 0, 0.0},
        {7, 30, 0, 7.5},
        {7, 20, 0, 7.33},
        {7, 40, 0, 7.67},
        {7, 1, 0, 7.02},
        {7, 30, 29, 7.5},
        {7, 30, 31, 7.52},
        {23, 59, 29, 23.98},
        {23, 59, 45, 24.0},
        {23, 59, 59, 24.0},
        {0, 0, 29, 0.0},
        {0, 0, 31, 0.02},
        {12, 0, 0, 12.0},
        {22, 0, 0, 22.0},
        {1, 30, 0, 1.5},
        // Clock times on the half minute are ties: to the even minute.
        {23, 59, 30, 24.0},
        {7, 30, 30, 7.5},
        {7, 31, 30, 7.53},
        {0, 0, 30, 0.0},
    };
    // The day must not disturb the time of day, neither near the zero point nor far from it.
    for (const int day : {0, 1, 45931, 2958465}) {
        for (const auto& c : cases) {
            const TDateTime t = day + EncodeTime(c.h, c.m, c.s, 0);
            EXPECT_EQ(DownloadReply::DateTimeToHours(t), c.hours)
                << "day " << day << " " << c.h << ":" << c.m << ":" << c.s;
        }
    }
}

// Ties that are exact binary fractions of a day as well.
TEST(DateTimeToHours, ExactHalfMinutesGoToTheEvenMinute) {
    // 1/64 of a day is exactly 22.5 minutes; 3/64 is 67.5 and 5/64 is 112.5. Rounding half
    // up would give 0.38 and 1.88 for the first and the last.
    EXPECT_EQ(DownloadReply::DateTimeToHours(45931 + 1.0 / 64), 0.37);
    EXPECT_EQ(DownloadReply::DateTimeToHours(45931 + 3.0 / 64), 1.13);
    EXPECT_EQ(DownloadReply::DateTimeToHours(45931 + 5.0 / 64), 1.87);
}

TEST(DateTimeToHours, EveryMinuteOfTheDayHasItsHundredths) {
    for (int minute = 0; minute < 24 * 60; ++minute) {
        const TDateTime t = 45931 + EncodeTime(minute / 60, minute % 60, 0, 0);
        const double expected = static_cast<double>(std::nearbyint(minute * 100.0 / 60.0)) / 100;
        ASSERT_EQ(DownloadReply::DateTimeToHours(t), expected) << minute;
    }
}

// A span becomes one piece per calendar day it touches, in decimal hours of that day.
TEST(DaySpans, OnePiecePerCalendarDay) {
    const TDateTime day = EncodeDate(2025, 10, 1);
    auto at = [&](int d, int h, int m, int s) { return day + d + EncodeTime(h, m, s, 0); };
    const struct {
        const char* what;
        TDateTime anfang;
        TDateTime ende;
        std::vector<std::tuple<int, double, double>> pieces;  // day offset, start, end
    } cases[] = {
        {"same day", at(0, 7, 30, 0), at(0, 12, 0, 0), {{0, 7.5, 12.0}}},
        {"zero length", at(0, 9, 0, 0), at(0, 9, 0, 0), {{0, 9.0, 9.0}}},
        {"over midnight", at(0, 23, 0, 0), at(1, 1, 30, 0), {{0, 23.0, 24.0}, {1, 0.0, 1.5}}},
        {"over a whole day",
         at(0, 22, 0, 0),
         at(2, 6, 0, 0),
         {{0, 22.0, 24.0}, {1, 0.0, 24.0}, {2, 0.0, 6.0}}},
        {"end rounds up to the end of the day",
         at(0, 8, 0, 0),
         at(0, 23, 59, 45),
         {{0, 8.0, 24.0}}},
        {"ends at midnight", at(0, 22, 0, 0), at(1, 0, 0, 0), {{0, 22.0, 24.0}}},
        {"ends at what rounds to midnight",
         at(0, 22, 0, 0),
         at(2, 0, 0, 20),
         {{0, 22.0, 24.0}, {1, 0.0, 24.0}}},
        {"ends on an earlier day", at(1, 8, 0, 0), at(0, 9, 0, 0), {{1, 8.0, 9.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TimeRecord r;
        r.ANFANG = c.anfang;
        r.ENDE = c.ende;
        const std::vector<DaySpan> spans = DownloadReply::DaySpans(r);
        ASSERT_EQ(spans.size(), c.pieces.size());
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const auto& [offset, anfang, ende] = c.pieces[i];
            EXPECT_EQ(spans[i].DATUM, static_cast<std::int32_t>(day) + offset);
            EXPECT_EQ(spans[i].ANFANG, anfang);
            EXPECT_EQ(spans[i].ENDE, ende);
        }
    }
}

// Spans that cannot be split are kept whole on their start day; the reason names the fault.
TEST(DaySpans, SplitRefusalNamesWhatIsWrong) {
    const TDateTime day = EncodeDate(2025, 10, 1);
    const struct {
        TDateTime anfang;
        TDateTime ende;
        const char* refusal;
    } cases[] = {
        {day + EncodeTime(10, 0, 0, 0), day + EncodeTime(9, 0, 0, 0), "Ende vor Anfang"},
        {day + 1 + EncodeTime(8, 0, 0, 0), day + EncodeTime(16, 0, 0, 0), "Ende vor Anfang"},
        // Seconds apart within one minute: the rows show a zero-length span, which is booked.
        {day + EncodeTime(10, 0, 10, 0), day + EncodeTime(10, 0, 5, 0), ""},
        {day, day + 366, ""},
        {day, day + 366 + EncodeTime(0, 0, 1, 0), "länger als 366 Tage"},
        {EncodeDate(1012, 10, 1), day, "länger als 366 Tage"},
    };
    for (const auto& c : cases) {
        TimeRecord r;
        r.ANFANG = c.anfang;
        r.ENDE = c.ende;
        EXPECT_EQ(DownloadReply::SplitRefusal(r), c.refusal) << r.ANFANG << " " << r.ENDE;
    }
}

// The reply is read in one pass over its text; what it yields must not depend on the order
// in which the text holds its parts.
TEST(ReadReply, RecordsKeepTheirValuesAndNames) {
    const std::string longRemark(300, 'x');
    const std::string reply =
        R"({"mitzeiten":[{"MITATSTART":null,"LASTTS":"2025-10-01 07:00:00","MINUMM":42,)"
        R"("MIARBSTART":"2025-10-01 06:30:00","MINUMM":"second"}],)"
        R"("extra":{"zeiten":[1,2]},)"
        R"("zeiten":[{"ANFANG":"2025-10-01 08:00:00","ENDE":"2025-10-01 09:30:00",)"
        R"("MINUMM":"0042","TANUMM":"T\u00e4","OFNUMM":null,"ANUMM":"","BEMERKUNG":null,)"
        R"("KENNZEICHEN":"B","ANFANG":"not read","more":[{"x":[]}]},)"
        R"({"ANFANG":"2025-10-02 08:00:00","ENDE":"2025-10-02 09:00:00","MINUMM":1.50,)"
        R"("TANUMM":true,"OFNUMM":"O1","ANUMM":null,"BEMERKUNG":")" +
        longRemark +
        R"(","KENNZEICHEN":null}],)"
        R"("zeiten":"only the first counts"})";
    const DownloadReply r = DownloadReply::Read(reply);

    ASSERT_EQ(r.zeiten.size(), 2u);
    std::vector<TimeRecord> zeiten(r.zeiten.begin(), r.zeiten.end());
    EXPECT_EQ(zeiten[0].where, "zeiten[0]");
    EXPECT_EQ(zeiten[0].ANFANG, EncodeDate(2025, 10, 1) + EncodeTime(8, 0, 0, 0));
    EXPECT_EQ(zeiten[0].ENDE, EncodeDate(2025, 10, 1) + EncodeTime(9, 30, 0, 0));
    EXPECT_EQ(zeiten[0].MINUMM, "0042");
    EXPECT_EQ(zeiten[0].TANUMM, "T\xC3\xA4");
    EXPECT_EQ(zeiten[0].OFNUMM, std::nullopt);
    EXPECT_EQ(zeiten[0].ANUMM, std::optional<std::string>(""));
    EXPECT_EQ(zeiten[0].BEMERKUNG, "null");
    EXPECT_EQ(zeiten[0].KENNZEICHEN, std::optional<std::string>("B"));
    EXPECT_EQ(zeiten[1].where, "zeiten[1]");
    EXPECT_EQ(zeiten[1].MINUMM, "1.50");
    EXPECT_EQ(zeiten[1].TANUMM, "true");
    EXPECT_EQ(zeiten[1].OFNUMM, std::optional<std::string>("O1"));
    EXPECT_EQ(zeiten[1].ANUMM, std::nullopt);
    EXPECT_EQ(zeiten[1].BEMERKUNG, longRemark);
    EXPECT_EQ(zeiten[1].KENNZEICHEN, std::nullopt);

    ASSERT_EQ(r.mitzeiten.size(), 1u);
    const StartState s = *r.mitzeiten.begin();
    EXPECT_EQ(s.where, "mitzeiten[0]");
    EXPECT_EQ(s.MINUMM, "42");
    EXPECT_EQ(s.LASTTS, EncodeDate(2025, 10, 1) + EncodeTime(7, 0, 0, 0));
    EXPECT_EQ(s.MIARBSTART, EncodeDate(2025, 10, 1) + EncodeTime(6, 30, 0, 0));
    EXPECT_EQ(s.MITATSTART, std::nullopt);
}

// Faults of the document's shape are reported as a reader of the whole document meets them:
// a text that is not JSON first, then the top level, then "zeiten" before "mitzeiten".
TEST(ReadReply, FaultsOfTheShapeInTheOrderOfTheWholeDocument) {
    const std::string badZeit = R"({"ANFANG":"x"})";
    const struct {
        std::string body;
        std::string error;
    } cases[] = {
        {R"({"zeiten":[)" + badZeit + R"(],"mitzeiten":[]})" + " x",
         "Zeitdaten-Antwort: kein JSON-Dokument"},
        {R"({"mitzeiten":[)" + badZeit + R"(],"zeiten":5})",
         "Zeitdaten-Antwort: zeiten: eine Liste erwartet, gefunden: eine Zahl"},
        {R"({"zeiten":[],"mitzeiten":{}})",
         "Zeitdaten-Antwort: mitzeiten: eine Liste erwartet, gefunden: ein Objekt"},
        {R"({"zeiten":[)" + badZeit + "]}",
         R"(Zeitdaten-Antwort: oberste Ebene: Schlüssel "mitzeiten")"},
        {"\"text\"", "Zeitdaten-Antwort: oberste Ebene: ein Objekt erwartet, gefunden: ein Text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        try {
            (void)DownloadReply::Read(c.body);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), ::testing::StartsWith(c.error));
        }
    }
}

// An element that cannot be read is listed with the place of its text in the reply, so that it
// can be kept aside as delivered; the others are read, each named by its own place.
TEST(ReadReply, ElementsThatCannotBeReadAreListedWithTheirText) {
    const std::string good =
        "{\"ANFANG\":\"2025-10-01 08:00:00\",\"ENDE\":\"2025-10-01 09:00:00\",\"MINUMM\":\"M\","
        "\"TANUMM\":\"T\",\"OFNUMM\":null,\"ANUMM\":null,\"BEMERKUNG\":\"[}\\\"\","
        "\"KENNZEICHEN\":null}";
    const std::string noDate = R"({"ANFANG":"2026-02-30","ENDE":"2025-10-01 09:00:00"})";
    const std::string missing =
        "{ \"ANFANG\" : \"2025-10-01 08:00:00\",\n  \"x\": [1, {\"y\":2}] }";
    const std::string goodMit =
        R"({"LASTTS":null,"MINUMM":"M","MIARBSTART":null,"MITATSTART":null})";
    const std::string reply = "{\"zeiten\" : [ 7 , " + good + ",\r\n\t" + noDate + ", \"text\", " +
                              missing + ",[1,[2]]," + good + "],\"mitzeiten\":[" + goodMit +
                              ",null," + goodMit + "]}";
    const DownloadReply r = DownloadReply::Read(reply);

    const struct {
        const char* where;
        std::string element;
        const char* reason;
    } expected[] = {
        {"zeiten[0]", "7", "zeiten[0]: ein Objekt erwartet, gefunden: eine Zahl"},
        {"zeiten[2]", noDate, "zeiten[2].ANFANG: '2026-02-30'"},
        {"zeiten[3]", "\"text\"", "zeiten[3]: ein Objekt erwartet, gefunden: ein Text"},
        {"zeiten[4]", missing, R"(zeiten[4]: Schlüssel "ENDE" fehlt)"},
        {"zeiten[5]", "[1,[2]]", "zeiten[5]: ein Objekt erwartet, gefunden: eine Liste"},
        {"mitzeiten[1]", "null", "mitzeiten[1]: ein Objekt erwartet, gefunden: null"},
    };
    ASSERT_EQ(r.unreadable.size(), std::size(expected));
    for (std::size_t i = 0; i < r.unreadable.size(); ++i) {
        const UnreadableElement& u = r.unreadable[i];
        EXPECT_EQ(u.where, expected[i].where);
        EXPECT_EQ(DownloadReply::Element(reply, u.offset, u.length), expected[i].element);
        EXPECT_THAT(u.reason, ::testing::StartsWith(expected[i].reason));
    }
    std::vector<std::string> names;
    for (const TimeRecord& z : r.zeiten) {
        names.push_back(z.where);
        EXPECT_EQ(DownloadReply::Element(reply, z.elementOffset, z.elementLength), good);
        EXPECT_EQ(z.BEMERKUNG, "[}\"");
    }
    for (const StartState& m : r.mitzeiten) {
        names.push_back(m.where);
        EXPECT_EQ(DownloadReply::Element(reply, m.elementOffset, m.elementLength), goodMit);
    }
    EXPECT_THAT(names,
                ::testing::ElementsAre("zeiten[1]", "zeiten[6]", "mitzeiten[0]", "mitzeiten[2]"));
}

}  // namespace
}  // namespace zs
