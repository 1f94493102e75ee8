/*
 * Tests how TZeiterfassung finds an employee's shift for a day, and the break, rounding and
 * allowance helpers that work from that shift, through the BookingTest fixture. Tag, or
 * Mitarbeiter followed by Datum, assigns employee and day, after which Schicht gives the roster's
 * shift id and SchichtZeile that weekday's definition. Probebuchung's return code shows what the
 * lookup left: 0 booked, 1 when the empty shift id has a definition, and 2 when no definition is
 * found.
 */
#include "booking/dmZeiterfa.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "BookingFixture.h"
#include "platform/run/Errors.h"

namespace zs::test {
namespace {

// A booking that can only stop at the shift check: an unknown activity would fail later.
int Probebuchung(TZeiterfassung& m) {
    // Books 8 to 9 as P1 for order A100, which the fixture's tables accept, so only the shift
    // lookup decides the code.
    return m.Insert("P1", "", "A100", 8, 9, 0, 0, "", "...", 0, 0, -1, "", false);
}

// Employee 100's roster gives A from 1 March and B from 10 March. A day before 1 March reads
// empty, and April still reads B because no later entry follows.
TEST_F(BookingTest, RosterEntryHoldsFromItsDateUntilTheNext) {
    const struct {
        int y, m, d;
        const char* schicht;
    } cases[] = {
        {2024, 2, 28, ""},  {2024, 3, 1, "A"},  {2024, 3, 9, "A"},
        {2024, 3, 10, "B"}, {2024, 3, 11, "B"}, {2024, 4, 1, "B"},
    };
    for (const auto& c : cases) {
        Tag("100", c.y, c.m, c.d);
        EXPECT_EQ(Modul().Schicht(), c.schicht) << c.y << "-" << c.m << "-" << c.d;
    }
}

// SCVON works as a marker of the weekday row that was read: 7 on Sunday and 1 on Monday, as ISO
// numbering gives.
TEST_F(BookingTest, ShiftDefinitionIsLookedUpByIsoWeekday) {
    Tag("100", 2024, 3, 17);  // Sunday
    EXPECT_EQ(Modul().SchichtZeile().SCVON, 7);
    Tag("100", 2024, 3, 11);  // Monday
    const TSchichtZeile& z = Modul().SchichtZeile();
    EXPECT_EQ(z.SCVON, 1);
    EXPECT_EQ(z.SCBIS, 17);
    EXPECT_EQ(z.Pausen[0].Von, 9);
    EXPECT_EQ(z.Pausen[3].Bis, 13.5);
    EXPECT_TRUE(z.Pausen[3].Bezahlt);
    EXPECT_EQ(z.SCUEVOR, 5);
    EXPECT_EQ(z.SCUENACH, 18);
    EXPECT_EQ(z.SCUEKENNZ, "UEB");
    EXPECT_EQ(Probebuchung(Modul()), 0);
}

TEST_F(BookingTest, MissingDefinitionRefusesBookingAndReadsEmpty) {
    Tag("100", 2024, 3, 11);
    // Datum changes only the day, so Schicht still reads B while the definition is looked up for
    // Tuesday.
    Modul().Datum(static_cast<std::int32_t>(EncodeDate(2024, 3, 12)));  // Tuesday: no row
    EXPECT_EQ(Modul().Schicht(), "B");
    const TSchichtZeile& z = Modul().SchichtZeile();
    EXPECT_EQ(z.SCVON, 0);
    EXPECT_EQ(z.SCBIS, 0);
    for (const auto& fenster : z.Pausen) {
        EXPECT_EQ(fenster.Von, 0);
        EXPECT_EQ(fenster.Bis, 0);
        EXPECT_FALSE(fenster.Bezahlt);
    }
    EXPECT_EQ(z.SCUEVOR, 0);
    EXPECT_EQ(z.SCUENACH, 0);
    EXPECT_EQ(z.SCUEKENNZ, "");

    // Without a definition the sums over the whole day are 0, and the next boundary from 0 is the
    // day's end, 24.
    double p = -1, pb = -1;
    Modul().CalcSumPausen(0, 24, p, pb, false);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(pb, 0);
    char art = ' ';
    EXPECT_EQ(Modul().Nextbreak(0, art), 24);
    EXPECT_EQ(art, '1');

    // The probe stops at the missing definition and writes nothing.
    EXPECT_EQ(Probebuchung(Modul()), 2);
    EXPECT_EQ(db.value("select count(*) from ZEITERFA"), "0");

    // Clearing the employee clears the shift id but keeps the last lookup's error.
    Modul().Mitarbeiter("");
    EXPECT_EQ(Modul().Schicht(), "");
    EXPECT_EQ(Probebuchung(Modul()), 2);
}

// Before the first roster entry the shift id is empty. Wednesday has no definition for it and
// gives 2, while Thursday's definition lets the lookup pass, and the probe returns 1.
TEST_F(BookingTest, MissingRosterEntryEndsInError2UnlessAnEmptyShiftIsDefined) {
    Tag("100", 2024, 2, 28);  // Wednesday
    EXPECT_EQ(Probebuchung(Modul()), 2);
    Modul().Datum(static_cast<std::int32_t>(EncodeDate(2024, 2, 29)));  // Thursday
    EXPECT_EQ(Modul().Schicht(), "");
    EXPECT_EQ(Modul().SchichtZeile().SCVON, 4);
    EXPECT_EQ(Probebuchung(Modul()), 1);
}

// Assigning the same employee or day again re-reads the day list but keeps the shift found
// earlier, even after a roster change; only switching to another employee and back forces a new
// lookup.
TEST_F(BookingTest, UnchangedAssignmentRereadsTheDayListWithoutLookup) {
    Tag("100", 2024, 3, 9);
    ASSERT_EQ(Modul().Schicht(), "A");
    EXPECT_EQ(Modul().Tagesliste().recordCount(), 0u);

    db.exec(
        "INSERT INTO ZEITERFA (ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZEENDE) "
        "VALUES ('100', DATE '2024-03-09', 8, 9);\n"
        "UPDATE DIENSTPL SET DPSCHICHT='B' WHERE DPMINUMM='100';\n");
    Modul().Mitarbeiter("100");
    EXPECT_EQ(Modul().Schicht(), "A");
    EXPECT_EQ(Modul().Tagesliste().recordCount(), 1u);

    db.exec(
        "INSERT INTO ZEITERFA (ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZEENDE) "
        "VALUES ('100', DATE '2024-03-09', 9, 10);\n");
    Modul().Datum(static_cast<std::int32_t>(EncodeDate(2024, 3, 9)));
    EXPECT_EQ(Modul().Schicht(), "A");
    EXPECT_EQ(Modul().Tagesliste().recordCount(), 2u);

    Modul().Mitarbeiter("300");
    EXPECT_EQ(Modul().Tagesliste().recordCount(), 0u);
    Modul().Mitarbeiter("100");
    EXPECT_EQ(Modul().Schicht(), "B");
}

// `Tag` reads the shifts of the coming days with the day's: every day, over roster changes,
// days before the first entry, weekdays without a definition and the end of what was read
// ahead, gives what a lookup of that day alone gives; a roster changed after the read shows
// from the next read on.
TEST_F(BookingTest, ShiftsReadAheadAreThoseOfEachDaysOwnLookup) {
    // What both modules must agree on per day; probe is Probebuchung's code.
    struct Gelesen {
        std::string schicht;
        double scvon = 0;
        int probe = 0;
        bool operator==(const Gelesen&) const = default;
    };
    // A probe may store 8–9, and deleting it keeps the other module's probe on the same day from
    // colliding with it.
    const auto lesen = [this](TZeiterfassung& m) {
        Gelesen g{m.Schicht(), m.SchichtZeile().SCVON, Probebuchung(m)};
        db.exec("DELETE FROM ZEITERFA;\n");
        return g;
    };
    // Second module on the same connection, assigned the plain way with Mitarbeiter and then
    // Datum.
    TZeiterfassung einzeln(connection);
    const auto erster = static_cast<std::int32_t>(EncodeDate(2024, 2, 20));
    for (const char* mitarbeiter : {"100", "200", "OHNE"}) {
        // Every third day over 80 days from 20 February runs across the month end and employee
        // 100's roster change.
        for (std::int32_t tag = erster; tag < erster + 80; tag += 3) {
            SCOPED_TRACE(std::string(mitarbeiter) + " " + std::to_string(tag - erster));
            Modul().Tag(mitarbeiter, tag);
            const Gelesen voraus = lesen(Modul());
            einzeln.Mitarbeiter(mitarbeiter);
            einzeln.Datum(tag);
            EXPECT_EQ(voraus, lesen(einzeln));
        }
    }
    // The next Tag reads the changed roster.
    db.exec("UPDATE DIENSTPL SET DPSCHICHT='A' WHERE DPMINUMM='100';\n");
    Modul().Tag("100", static_cast<std::int32_t>(EncodeDate(2024, 3, 11)));
    EXPECT_EQ(Modul().Schicht(), "A");
}

TEST_F(BookingTest, BreakSharesFollowTheShiftWindows) {
    Tag("200", 2024, 3, 11);
    const struct {
        double von, bis;
        bool keinePause;
        double p, pb;
    } sums[] = {
        {7.00, 16.00, false, 0.50, 0.25}, {12.25, 16.00, false, 0.25, 0.00},
        {9.25, 12.00, false, 0.00, 0.00}, {7.00, 16.00, true, 0.00, 0.25},
        {8.00, 10.00, true, 0.00, 0.00},  {9.10, 12.20, false, 12.20 - 12.00, 9.25 - 9.10},
    };
    // p and pb start at -1, so an output left unwritten fails. The last row cuts into windows at
    // both ends: 9.10–12.20 counts 12.20 - 12.00 = 0.20 in p and 9.25 - 9.10 = 0.15 in pb. Both
    // keinePause rows expect p to read 0.
    for (const auto& c : sums) {
        double p = -1, pb = -1;
        Modul().CalcSumPausen(c.von, c.bis, p, pb, c.keinePause);
        EXPECT_DOUBLE_EQ(p, c.p) << c.von << "-" << c.bis << " " << c.keinePause;
        EXPECT_DOUBLE_EQ(pb, c.pb) << c.von << "-" << c.bis << " " << c.keinePause;
    }

    const struct {
        double von, bis, result;
    } anteile[] = {{8, 13, 3}, {10, 11, 1}, {8, 10, 1}, {11, 13, 1}, {13, 14, 0}, {9, 12, 3}};
    // Overlap of the span with the window 9 to 12: 8–13 gives 3, 8–10 gives 1, and 13–14 lies
    // outside and gives 0.
    for (const auto& c : anteile)
        EXPECT_EQ(TZeiterfassung::CalcPausenAnteil(c.von, c.bis, 9, 12), c.result)
            << c.von << "-" << c.bis;

    const struct {
        double von, grenze;
        char art;
    } grenzen[] = {{6.00, 7.00, '1'}, {7.00, 16.00, 'N'}, {15.99, 16.00, 'N'}, {16.00, 24, '1'}};
    // From 6.00 the next boundary is the shift start 7.00 with '1'. Inside the shift it is the
    // end, 16.00, with 'N'. From 16.00 on it is the day's end, 24, with '1'.
    for (const auto& c : grenzen) {
        char art = ' ';
        EXPECT_EQ(Modul().Nextbreak(c.von, art), c.grenze) << c.von;
        EXPECT_EQ(art, c.art) << c.von;
    }
}

// Tolerances are in minutes. immer writes BDEIMMERRUNDEN, which switches to grid mode. beginn and
// arbEnde choose which end Runden may move. ohneSchicht takes employee 100 on a Tuesday, which has
// no definition.
struct RundFall {
    const char* what;
    std::optional<int> anf, ende;  // BDETOLANFA, BDETOLENDE; none: no row
    bool immer;
    bool beginn, arbEnde;
    double anfang, endeZeit;
    double expAnfang, expEnde;
    bool ohneSchicht = false;
};

TEST_F(BookingTest, RundenInToleranceAndGridMode) {
    // In tolerance mode an end moves to the shift edge only when strictly nearer than the
    // tolerance: 6.83 lies 10.2 minutes before 7.00, so it moves with 15 but not with 10, and 6.75
    // lies exactly 15 away and stays. Without a definition the edges read 0, so an end of 0.10 is
    // pulled to 0. Grid mode ignores the shift, rounding the start up and the end down: with step
    // 10, a start of 7.17 goes to 44/6, which is 7:20. A step of 0 or less leaves its end
    // unchanged.
    const RundFall cases[] = {
        {"no settings: nothing moves", {}, {}, false, true, true, 6.83, 16.17, 6.83, 16.17},
        {"start within tolerance", 15, 15, false, true, true, 6.83, 16.17, 7.00, 16.00},
        {"difference equals tolerance", 15, 15, false, true, true, 6.75, 16.25, 6.75, 16.25},
        {"outside tolerance", 15, 15, false, true, true, 6.50, 16.50, 6.50, 16.50},
        {"inside the shift", 15, 15, false, true, true, 7.10, 15.90, 7.10, 15.90},
        {"10 minutes: 0.17 too far", 10, 15, false, true, false, 6.83, 16.17, 6.83, 16.17},
        {"10 minutes: 0.15 near enough", 10, 15, false, true, false, 6.85, 16.17, 7.00, 16.17},
        {"flags off", 15, 15, false, false, false, 6.83, 16.17, 6.83, 16.17},
        {"no shift row", 15, 15, false, true, true, 0.10, 0.10, 0.10, 0.00, true},
        {"grid 15", 15, 15, true, true, true, 7.02, 16.10, 7.25, 16.00},
        {"grid 15 on the grid", 15, 15, true, true, true, 7.25, 16.00, 7.25, 16.00},
        {"grid 15 ignores the shift", 15, 15, true, true, true, 6.83, 16.17, 7.00, 16.00},
        {"grid flags off", 15, 15, true, false, false, 7.02, 16.10, 7.02, 16.10},
        {"grid 10, 07:10 start", 10, 10, true, true, true, 7.17, 7.33, 44 / 6.0, 43 / 6.0},
        {"grid 10, 07:20 start", 10, 10, true, true, true, 7.33, 7.17, 44 / 6.0, 43 / 6.0},
        {"grid 10, 07:40 and 07:50", 10, 10, true, true, true, 7.67, 7.83, 47 / 6.0, 46 / 6.0},
        {"grid step 0 at the start", 0, 15, true, true, true, 7.02, 16.10, 7.02, 16.00},
        {"grid step 0 at the end", 15, 0, true, true, true, 7.02, 16.10, 7.25, 16.10},
        {"negative grid steps", -5, -5, true, true, true, 7.02, 16.10, 7.02, 16.10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db.exec("DELETE FROM INIFILE;\n");
        if (c.anf)
            db.exec(
                "INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'BDETOLANFA', '" +
                std::to_string(*c.anf) + "');\n");
        if (c.ende)
            db.exec(
                "INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'BDETOLENDE', '" +
                std::to_string(*c.ende) + "');\n");
        db.exec(std::string("INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', "
                            "'BDEIMMERRUNDEN', '") +
                (c.immer ? "1" : "0") + "');\n");
        // Each case works on a new module after its settings are written.
        modul.reset();
        if (c.ohneSchicht)
            Tag("100", 2024, 3, 12);
        else
            Tag("300", 2024, 3, 11);
        double anfang = c.anfang, ende = c.endeZeit;
        Modul().Runden(anfang, ende, c.beginn, c.arbEnde);
        EXPECT_DOUBLE_EQ(anfang, c.expAnfang);
        EXPECT_DOUBLE_EQ(ende, c.expEnde);
    }
}

TEST_F(BookingTest, ZulagencheckByActivityOrderAndUnit) {
    const struct {
        const char *tat, *offert, *auftrag;
        const char* zl;
        double zm;
    } cases[] = {
        {"P1", "", "", "...", 0},              // no travel allowance
        {"WSTK", "", "", "WZ", 1.0},           // pieces, whatever the length
        {"TMISS", "", "", "QQ", 0},            // TABZL lacks the code (table stands on WZ)
        {"WSTD", "", "", "WS", 7.5},           // hours
        {"TXX", "", "", "XX", 0},              // another unit
        {"MONTNOZL", "", "", "M1", 7.5},       // assembly without order or offer
        {"MONTNOZL", "", "A200", "WS", 7.5},   // by the order's number
        {"MONTNOZL", "OF100", "", "PR", 7.5},  // by the offer's number, percent
        {"MONTNOZL", "", "A999", "", 0},       // no such order
    };
    Tag("300", 2024, 3, 11);
    // Zulagencheck writes the allowance code and quantity for a length of 7.5. zl and zm start on
    // values no case expects, so each case shows they were written.
    for (const auto& c : cases) {
        std::string zl = "vorher";
        double zm = -1;
        Modul().Zulagencheck(c.tat, c.offert, c.auftrag, 7.5, zl, zm);
        EXPECT_EQ(zl, c.zl) << c.tat << " " << c.offert << " " << c.auftrag;
        EXPECT_EQ(zm, c.zm) << c.tat << " " << c.offert << " " << c.auftrag;
    }

    std::string zl = "vorher";
    double zm = -1;
    // An unknown activity throws, and the outputs are already set to "..." and 0 when it does.
    try {
        Modul().Zulagencheck("NOPE", "", "", 7.5, zl, zm);
        ADD_FAILURE() << "unknown activity accepted";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Fehlermeldung");
    }
    EXPECT_EQ(zl, "...");
    EXPECT_EQ(zm, 0);
}

}  // namespace
}  // namespace zs::test
