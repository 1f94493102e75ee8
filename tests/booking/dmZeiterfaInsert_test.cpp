/*
 * Drives the booking module's Insert with whole bookings and checks the rows it leaves in ZEITERFA
 * for employee 300 on 11 March 2024. Each Fall holds optional seed SQL, a Buchung built by chained
 * setters on top of TBuchung, the expected return code, the expected rows and, optionally, the
 * expected last error message. Pruefe empties the table, seeds it, books once and compares every
 * stored column. Tag must have assigned the employee and day first, since a booking before any
 * assignment fails. The module is kept across the cases of one test, so state it holds can reach
 * the next case, as the TMISS case relies on.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BookingFixture.h"
#include "booking/dmZeiterfa.h"

namespace zs::test {
namespace {

// Expected ZEAUFZDAT of every row; the seed SQL names the same day as DATE '2024-03-11'.
const double kTag = EncodeDate(2024, 3, 11);  // Monday; employee 300 works shift S
// Short name for a NULL column in the expected rows.
const std::nullopt_t NUL = std::nullopt;

// A booking with chained setters; by default activity P1 for order A100, no breaks, no
// allowance, the extra travel-allowance row permitted.
struct Buchung : TBuchung {
    // Defaults pass the activity-kind checks: P1 refuses a booking without an order, and order
    // A100 leads to offer OF100, which most expected rows carry.
    Buchung() {
        TaNumm = "P1";
        ANumm = "A100";
        OptionExtraWegzulage = true;
    }

    Buchung& Tat(std::string v) {
        TaNumm = std::move(v);
        return *this;
    }
    Buchung& Offert(std::string v) {
        OfNumm = std::move(v);
        return *this;
    }
    Buchung& Auftrag(std::string v) {
        ANumm = std::move(v);
        return *this;
    }
    Buchung& Pause(double v) {
        // Total break of the booking; Insert spreads it over the segments by the shift's break
        // windows, and any surplus goes to the first segment.
        GesPau = v;
        return *this;
    }
    Buchung& PauseBez(double v) {
        // Goes to ZEPAUBEZ; in the ZS case it lands on the first segment and is not taken off the
        // STD quantity.
        GesPauBez = v;
        return *this;
    }
    Buchung& UeKz(std::string v) {
        // A given code is written to every segment, the one inside the shift included, in place of
        // UE1.
        UeStdKz = std::move(v);
        return *this;
    }
    // How the quantity is spread over the segments depends on the unit of the code in the
    // allowance table.
    Buchung& Zulage(std::string kz, double menge) {
        ZuKz = std::move(kz);
        ZuMe = menge;
        return *this;
    }
    Buchung& Stk(std::int32_t v) {
        // Written to every segment but not to the extra travel-allowance row.
        Stueck = v;
        return *this;
    }
    Buchung& Ersetzt(double v) {
        // Start of the stored entry being replaced: Ersetzt(12) replaces the entry starting at 12,
        // and Ersetzt(9) finds none.
        edit = v;
        return *this;
    }
    Buchung& Memo(std::string v) {
        // Lands on the first segment only, and a replacement keeps the old entry's remark instead.
        memo = std::move(v);
        return *this;
    }
    Buchung& OhneExtra() {
        // Suppresses the row of the last 0.05 hours that assembly activities otherwise get.
        OptionExtraWegzulage = false;
        return *this;
    }
};

// A new booking of the span anf..ende: activity P1 for order A100, no breaks, no allowance.
Buchung Von(double anf, double ende) {
    Buchung b;
    b.Anf = anf;
    b.Ende = ende;
    return b;
}

// Entries on the day before the booking: 8-12, 12-15 with a remark, 16-18.
const char* const kVorher = R"(
INSERT INTO ZEITERFA (ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZEENDE, ZETARMTAT, ZEZUKZ) VALUES ('300', DATE '2024-03-11', 8, 12, 'P1', '...');
INSERT INTO ZEITERFA (ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZEENDE, ZETARMTAT, ZEZUKZ, ZEBEMER) VALUES ('300', DATE '2024-03-11', 12, 15, 'P1', '...', 'alt');
INSERT INTO ZEITERFA (ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZEENDE, ZETARMTAT, ZEZUKZ) VALUES ('300', DATE '2024-03-11', 16, 18, 'P1', '...');
)";
const char* const kNur8bis12 = R"(
INSERT INTO ZEITERFA (ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZEENDE, ZETARMTAT, ZEZUKZ) VALUES ('300', DATE '2024-03-11', 8, 12, 'P1', '...');
)";

// Expected row of a seeded entry: the seed sets only employee, day, span, activity, allowance code
// and remark, so breaks, quantity and pieces read 0 and the overtime code and offer read NULL.
Zeile Alt(double anf, double ende, std::optional<std::string> bemer = std::nullopt) {
    return {"300", kTag, anf, ende, 0, 0, "P1", bemer, NUL, "...", 0, 0, NUL};
}

// message stays null when a case does not check the error text.
struct Fall {
    const char* what;
    const char* vorher;
    Buchung b;
    int result;
    std::vector<Zeile> rows;
    const char* message = nullptr;
};

class InsertTest : public BookingTest {
  protected:
    // Insert's code as these tests show it: 0 booked, 3 collision with nothing written, 4
    // replacement target missing and booked as new, 5 error.
    int Buche(const Buchung& b) { return Modul().Insert(b); }

    void Pruefe(const Fall& f) {
        SCOPED_TRACE(f.what);
        // Each case starts from an empty table, but the module and its assignment from Tag are
        // kept.
        db.exec("DELETE FROM ZEITERFA;\n");
        if (f.vorher)
            db.exec(f.vorher);
        EXPECT_EQ(Buche(f.b), f.result);
        // The unknown-activity case returns 5 without giving a text to check.
        if (f.message) {
            EXPECT_EQ(Modul().GetLastExceptionMessage(), f.message);
        }
        // Every case books for employee 300, so only those rows are compared.
        ExpectZeilen(Zeilen("300"), f.rows);
    }

    static void ExpectZeilen(const std::vector<Zeile>& ist, const std::vector<Zeile>& soll) {
        // On a size mismatch the ASSERT leaves only this helper, so the loop never indexes past
        // either vector while the failure stays recorded.
        ASSERT_EQ(ist.size(), soll.size());
        for (std::size_t i = 0; i < ist.size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i));
            const Zeile& a = ist[i];
            const Zeile& e = soll[i];
            EXPECT_EQ(a.ZEMINUMM, e.ZEMINUMM);
            EXPECT_EQ(a.ZEAUFZDAT, e.ZEAUFZDAT);
            // Compared to a few ULPs, so expected ends are written as the sums the booking forms,
            // such as 12 - 0.05, not as rounded decimals.
            EXPECT_DOUBLE_EQ(a.ZEANFANG, e.ZEANFANG);
            EXPECT_DOUBLE_EQ(a.ZEENDE, e.ZEENDE);
            EXPECT_DOUBLE_EQ(a.ZEPAUSEN, e.ZEPAUSEN);
            EXPECT_DOUBLE_EQ(a.ZEPAUBEZ, e.ZEPAUBEZ);
            EXPECT_EQ(a.ZETARMTAT, e.ZETARMTAT);
            EXPECT_EQ(a.ZEBEMER, e.ZEBEMER);
            EXPECT_EQ(a.ZEUESTDKZ, e.ZEUESTDKZ);
            EXPECT_EQ(a.ZEZUKZ, e.ZEZUKZ);
            EXPECT_DOUBLE_EQ(a.ZEZUME, e.ZEZUME);
            EXPECT_EQ(a.ZESTUECK, e.ZESTUECK);
            EXPECT_EQ(a.ZEOFNUMM, e.ZEOFNUMM);
        }
    }
};

// Shift S of employee 300 runs 7 to 16, so a span of 6 to 17 is cut at 7 and 16; the segments
// outside the shift get UE1 unless a code is given, and the break goes to the segment holding the
// break window.
TEST_F(InsertTest, SegmentsBreaksAndOvertimeCodes) {
    // With Pause(1.0), segment 7–16 takes the 0.5 its window 12–12.5 covers, and the remaining 0.5
    // goes to 6–7. With 0.25, the whole total stays on 7–16, being below the window's 0.5. Pieces
    // repeat on every segment, while the remark appears only on the first.
    const Fall faelle[] = {
        {"6.00 to 17.00 in three segments",
         nullptr,
         Von(6, 17).Pause(0.5).Stk(3).Memo("Bemerkung"),
         0,
         {{"300", kTag, 6, 7, 0, 0, "P1", "Bemerkung", "UE1", "...", 0, 3, "OF100"},
          {"300", kTag, 7, 16, 0.5, 0, "P1", NUL, NUL, "...", 0, 3, "OF100"},
          {"300", kTag, 16, 17, 0, 0, "P1", NUL, "UE1", "...", 0, 3, "OF100"}}},
        {"given overtime code on every segment",
         nullptr,
         Von(6, 17).Pause(0.5).UeKz("X9"),
         0,
         {{"300", kTag, 6, 7, 0, 0, "P1", NUL, "X9", "...", 0, 0, "OF100"},
          {"300", kTag, 7, 16, 0.5, 0, "P1", NUL, "X9", "...", 0, 0, "OF100"},
          {"300", kTag, 16, 17, 0, 0, "P1", NUL, "X9", "...", 0, 0, "OF100"}}},
        {"surplus break goes to the segment up to what the rest's windows need",
         nullptr,
         Von(6, 17).Pause(1.0),
         0,
         {{"300", kTag, 6, 7, 0.5, 0, "P1", NUL, "UE1", "...", 0, 0, "OF100"},
          {"300", kTag, 7, 16, 0.5, 0, "P1", NUL, NUL, "...", 0, 0, "OF100"},
          {"300", kTag, 16, 17, 0, 0, "P1", NUL, "UE1", "...", 0, 0, "OF100"}}},
        {"breaks with no window in the span",
         nullptr,
         Von(8, 10).Pause(0.25).PauseBez(0.1),
         0,
         {{"300", kTag, 8, 10, 0.25, 0.1, "P1", NUL, NUL, "...", 0, 0, "OF100"}}},
        {"total below the window's share",
         nullptr,
         Von(7, 16).Pause(0.25),
         0,
         {{"300", kTag, 7, 16, 0.25, 0, "P1", NUL, NUL, "...", 0, 0, "OF100"}}},
    };
    // Sets the employee and day once the cases are built; every Insert below books onto this
    // assignment.
    Tag("300", 2024, 3, 11);
    for (const auto& f : faelle)
        Pruefe(f);
}

// A refused booking leaves the table as seeded, and spans that only touch an entry are booked.
TEST_F(InsertTest, CollisionsAndReplacements) {
    // kVorher as it reads back after a refusal; the entry to be replaced is not deleted either.
    const std::vector<Zeile> unveraendert = {Alt(8, 12), Alt(12, 15, "alt"), Alt(16, 18)};
    // A replacement may reach 0.01 into each neighbour: 11.99–16.01 replacing the entry at 12 is
    // moved to 12–16 between 8–12 and 16–18, while 11.98 reaches 0.02 into 8–12 and gives 3. The
    // old remark "alt" wins over memo "neu". Ersetzt(9) finds no entry, returns 4 and stores 6–17
    // uncut without UE1, while "touching before" is still cut at the shift start 7.
    const Fall faelle[] = {
        {"overlap", kNur8bis12, Von(11, 13), 3, {Alt(8, 12)}},
        // Rounded to hundredths 11.999 would touch the entry instead of overlapping it.
        {"overlap by less than a hundredth", kNur8bis12, Von(11.999, 13), 3, {Alt(8, 12)}},
        {"touching after",
         kNur8bis12,
         Von(12, 13),
         0,
         {Alt(8, 12), {"300", kTag, 12, 13, 0, 0, "P1", NUL, NUL, "...", 0, 0, "OF100"}}},
        {"touching before",
         kNur8bis12,
         Von(6.5, 8),
         0,
         {{"300", kTag, 6.5, 7, 0, 0, "P1", NUL, "UE1", "...", 0, 0, "OF100"},
          {"300", kTag, 7, 8, 0, 0, "P1", NUL, NUL, "...", 0, 0, "OF100"},
          Alt(8, 12)}},
        {"replacement moved by 0.01 at both ends, carrying the old remark",
         kVorher,
         Von(11.99, 16.01).Pause(0.5).Ersetzt(12).Memo("neu"),
         0,
         {Alt(8, 12),
          {"300", kTag, 11.99 + 0.01, 16.01 - 0.01, 0.5, 0, "P1", "alt", NUL, "...", 0, 0, "OF100"},
          Alt(16, 18)}},
        // Rounded to hundredths 11.995 would not be moved and would start elsewhere.
        {"replacement moved from an unrounded start",
         kVorher,
         Von(11.995, 15).Ersetzt(12),
         0,
         {Alt(8, 12),
          {"300", kTag, 11.995 + 0.01, 15, 0, 0, "P1", "alt", NUL, "...", 0, 0, "OF100"},
          Alt(16, 18)}},
        {"replacement overlapping by more than 0.01", kVorher, Von(11.98, 16).Ersetzt(12), 3,
         unveraendert},
        {"replacement of a missing entry is booked as new, in one piece",
         nullptr,
         Von(6, 17).Pause(0.5).Ersetzt(9).Memo("m"),
         4,
         {{"300", kTag, 6, 17, 0.5, 0, "P1", "m", NUL, "...", 0, 0, "OF100"}}},
    };
    Tag("300", 2024, 3, 11);
    for (const auto& f : faelle)
        Pruefe(f);
}

// The remark of a replaced entry is carried whole, also one too long to be read within the day
// list's row.
TEST_F(InsertTest, AReplacedEntrysLongRemarkIsCarriedWhole) {
    // The remark must come back equal, not cut at kInlineTextLength.
    const std::string lang(fb::kInlineTextLength + 1, 'x');
    const std::string vorher =
        "INSERT INTO ZEITERFA (ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZEENDE, ZETARMTAT, ZEZUKZ, ZEBEMER) "
        "VALUES ('300', DATE '2024-03-11', 12, 15, 'P1', '...', '" +
        lang + "');\n";
    Tag("300", 2024, 3, 11);
    // The replacement stores the old remark in full, in place of memo "neu".
    Pruefe({"replacement of an entry with a long remark",
            vorher.c_str(),
            Von(12, 15).Ersetzt(12).Memo("neu"),
            0,
            {{"300", kTag, 12, 15, 0, 0, "P1", lang, NUL, "...", 0, 0, "OF100"}}});
}

// The activity kind decides which numbers must be present: P1 needs an order, O1 an offer, and I1
// neither. A violation returns 5 with the text shown and stores nothing.
TEST_F(InsertTest, ActivityKindAgainstOrderAndOffer) {
    // An unknown order still books, leaving the offer NULL. An offer given with the booking is
    // kept instead of being looked up from A100.
    const Fall faelle[] = {
        {"production without order",
         nullptr,
         Von(8, 9).Auftrag(""),
         5,
         {},
         "interner Fehler! Fehlender Auftrag!"},
        {"offer activity without offer",
         nullptr,
         Von(8, 9).Tat("O1"),
         5,
         {},
         "interner Fehler! Fehlendes Offert!"},
        {"other kind with order",
         nullptr,
         Von(8, 9).Tat("I1"),
         5,
         {},
         "interner Fehler! Tätigkeit ohne Auftrag !"},
        {"other kind with offer",
         nullptr,
         Von(8, 9).Tat("I1").Offert("OF100").Auftrag(""),
         5,
         {},
         "interner Fehler! Tätigkeit ohne Auftrag !"},
        {"unknown order leaves the offer empty",
         nullptr,
         Von(8, 9).Auftrag("A999"),
         0,
         {{"300", kTag, 8, 9, 0, 0, "P1", NUL, NUL, "...", 0, 0, NUL}}},
        {"given offer is kept",
         nullptr,
         Von(8, 9).Tat("R1").Offert("OF7"),
         0,
         {{"300", kTag, 8, 9, 0, 0, "R1", NUL, NUL, "...", 0, 0, "OF7"}}},
        {"offer activity with offer",
         nullptr,
         Von(8, 9).Tat("O1").Offert("OF200").Auftrag(""),
         0,
         {{"300", kTag, 8, 9, 0, 0, "O1", NUL, NUL, "...", 0, 0, "OF200"}}},
        {"other kind without numbers",
         nullptr,
         Von(8, 9).Tat("I1").Auftrag(""),
         0,
         {{"300", kTag, 8, 9, 0, 0, "I1", NUL, NUL, "...", 0, 0, NUL}}},
        {"unknown activity", nullptr, Von(8, 9).Tat("NOPE"), 5, {}},
    };
    Tag("300", 2024, 3, 11);
    for (const auto& f : faelle)
        Pruefe(f);
}

TEST_F(InsertTest, AllowancesAndTravelAllowance) {
    // For 8–12 with MONTSTD and a 0.25 break, the main row ends at 11.95, and the extra WS row
    // from 11.95 to 12 gets 4 - 0.25 = 3.75. A span of 0.03 is shorter than 0.05, so the extra row
    // follows it at 8.03–8.08. With WSTD on 6–17, the middle segment gets 9 - 0.5 = 8.5. The extra
    // row carries neither remark nor pieces.
    const Fall faelle[] = {
        {"assembly: extra travel-allowance row of unit STK",
         nullptr,
         Von(8, 12).Zulage("ST", 2).Tat("MONT").Stk(5).Memo("m"),
         0,
         {{"300", kTag, 8, 12 - 0.05, 0, 0, "MONT", "m", NUL, "ST", 2, 5, "OF100"},
          {"300", kTag, 12 - 0.05, 12, 0, 0, "MONT", NUL, NUL, "WZ", 1, 0, "OF100"}}},
        {"short last segment: extra row after the end",
         nullptr,
         Von(8, 8.03).Zulage("ST", 1).Tat("MONT"),
         0,
         {{"300", kTag, 8, 8.03, 0, 0, "MONT", NUL, NUL, "ST", 1, 0, "OF100"},
          {"300", kTag, 8.03, 8.03 + 0.05, 0, 0, "MONT", NUL, NUL, "WZ", 1, 0, "OF100"}}},
        // 8.05 - 8 lies just above 0.05, and 8.05 - 0.05 gives 8 again: the segment is empty
        // and dropped. Rounded to hundredths it would count as a short segment instead.
        {"segment cut to nothing is discarded",
         nullptr,
         Von(8, 8.05).Zulage("ST", 1).Tat("MONT"),
         0,
         {{"300", kTag, 8, 8.05, 0, 0, "MONT", NUL, NUL, "WZ", 1, 0, "OF100"}}},
        {"just longer than 0.05 is not short",
         nullptr,
         Von(8, 8.051).Zulage("ST", 1).Tat("MONT"),
         0,
         {{"300", kTag, 8, 8.051 - 0.05, 0, 0, "MONT", NUL, NUL, "ST", 1, 0, "OF100"},
          {"300", kTag, 8.051 - 0.05, 8.051, 0, 0, "MONT", NUL, NUL, "WZ", 1, 0, "OF100"}}},
        {"extra row of unit STD gets the net length",
         nullptr,
         Von(8, 12).Zulage("ST", 1).Tat("MONTSTD").Pause(0.25),
         0,
         {{"300", kTag, 8, 12 - 0.05, 0.25, 0, "MONTSTD", NUL, NUL, "ST", 1, 0, "OF100"},
          {"300", kTag, 12 - 0.05, 12, 0, 0, "MONTSTD", NUL, NUL, "WS", 3.75, 0, "OF100"}}},
        {"no extra row without the option",
         nullptr,
         Von(8, 12).Zulage("ST", 1).Tat("MONT").OhneExtra(),
         0,
         {{"300", kTag, 8, 12, 0, 0, "MONT", NUL, NUL, "ST", 1, 0, "OF100"}}},
        {"travel allowance STD on every segment",
         nullptr,
         Von(6, 17).Tat("WSTD").Pause(0.5),
         0,
         {{"300", kTag, 6, 7, 0, 0, "WSTD", NUL, "UE1", "WS", 1, 0, "OF100"},
          {"300", kTag, 7, 16, 0.5, 0, "WSTD", NUL, NUL, "WS", 8.5, 0, "OF100"},
          {"300", kTag, 16, 17, 0, 0, "WSTD", NUL, "UE1", "WS", 1, 0, "OF100"}}},
        {"travel allowance STK",
         nullptr,
         Von(8, 12).Tat("WSTK"),
         0,
         {{"300", kTag, 8, 12, 0, 0, "WSTK", NUL, NUL, "WZ", 1, 0, "OF100"}}},
        // The allowance-kind table still stands on WZ (unit STK) from the case before.
        {"travel allowance that TABZL lacks",
         nullptr,
         Von(8, 12).Tat("TMISS"),
         0,
         {{"300", kTag, 8, 12, 0, 0, "TMISS", NUL, NUL, "QQ", 0, 0, "OF100"}}},
        {"allowance STK: quantity on the first segment only",
         nullptr,
         Von(6, 17).Zulage("ST", 2),
         0,
         {{"300", kTag, 6, 7, 0, 0, "P1", NUL, "UE1", "ST", 2, 0, "OF100"},
          {"300", kTag, 7, 16, 0, 0, "P1", NUL, NUL, "ST", 0, 0, "OF100"},
          {"300", kTag, 16, 17, 0, 0, "P1", NUL, "UE1", "ST", 0, 0, "OF100"}}},
        {"allowance STD: each segment's length less its unpaid break",
         nullptr,
         Von(6, 17).Zulage("ZS", 2).Pause(0.5).PauseBez(0.25),
         0,
         {{"300", kTag, 6, 7, 0, 0.25, "P1", NUL, "UE1", "ZS", 1, 0, "OF100"},
          {"300", kTag, 7, 16, 0.5, 0, "P1", NUL, NUL, "ZS", 8.5, 0, "OF100"},
          {"300", kTag, 16, 17, 0, 0, "P1", NUL, "UE1", "ZS", 1, 0, "OF100"}}},
        {"allowance that TABZL lacks keeps the given quantity once",
         nullptr,
         Von(6, 17).Zulage("QQ", 3),
         0,
         {{"300", kTag, 6, 7, 0, 0, "P1", NUL, "UE1", "QQ", 3, 0, "OF100"},
          {"300", kTag, 7, 16, 0, 0, "P1", NUL, NUL, "QQ", 0, 0, "OF100"},
          {"300", kTag, 16, 17, 0, 0, "P1", NUL, "UE1", "QQ", 0, 0, "OF100"}}},
    };
    Tag("300", 2024, 3, 11);
    for (const auto& f : faelle)
        Pruefe(f);
}

// Without Tag no employee or day is assigned, and Insert writes nothing.
TEST_F(InsertTest, BookingBeforeAnyAssignmentFailsOnTheClosedDayList) {
    EXPECT_EQ(Buche(Von(8, 9)), 5);
    EXPECT_FALSE(Modul().GetLastExceptionMessage().empty());
    EXPECT_EQ(db.value("select count(*) from ZEITERFA"), "0");
}

TEST_F(InsertTest, RefusalInsideTheLoopKeepsStoredRowsAndDiscardsTheFailedOne) {
    // An open entry (no end yet) passes the collision check but holds the key of the third
    // segment, so the database refuses that row.
    db.exec(
        "INSERT INTO ZEITERFA (ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZETARMTAT) "
        "VALUES ('300', DATE '2024-03-11', 16, 'P1');\n");
    Tag("300", 2024, 3, 11);
    // Segments 6–7 and 7–16 are stored before 16–17 is refused, and the refusal returns 5 without
    // undoing them.
    EXPECT_EQ(Buche(Von(6, 17)), 5);
    const std::string message = Modul().GetLastExceptionMessage();
    EXPECT_FALSE(message.empty());
    const auto rows = Zeilen("300");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].ZEANFANG, 6);
    EXPECT_EQ(rows[1].ZEANFANG, 7);
    EXPECT_EQ(rows[2].ZEANFANG, 16);
    EXPECT_EQ(rows[2].ZEENDE, 0);  // the open entry, untouched

    // The refused row does not linger in the day list, and a later result keeps the message.
    EXPECT_EQ(Buche(Von(18, 19)), 0);
    // The three earlier rows plus 18–19.
    EXPECT_EQ(Zeilen("300").size(), 4u);
    EXPECT_EQ(Modul().GetLastExceptionMessage(), message);
}

}  // namespace
}  // namespace zs::test
