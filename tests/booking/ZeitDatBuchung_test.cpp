#include "booking/ZeitDatBuchung.h"

#include <gtest/gtest.h>

#include <string>

#include "BookingFixture.h"

namespace zs::test {
namespace {

// A raw record of 8.00 to 13.00 on a day of March 2024, the 11th by default, a Monday:
// employee 300 works shift S (7 to 16, unpaid break 12 to 12.5), employee 100 shift B,
// employee 999 is on no roster.
TZeitDatSatz Satz(const std::string& minumm, const std::string& tanumm, const std::string& anumm,
                  int tag = 11) {
    TZeitDatSatz s;
    s.MINUMM = minumm;
    s.DATUM = static_cast<std::int32_t>(EncodeDate(2024, 3, tag));
    s.ANFANG = 8;
    s.ENDE = 13;
    s.TANUMM = tanumm;
    s.ANUMM = anumm;
    s.BEMERKUNG = "Bemerkung";
    return s;
}

TEST_F(BookingTest, RawRecordGetsTheResultAndTheReasonOfItsBooking) {
    const struct {
        const char* what;
        TZeitDatSatz satz;
        TBuchungsergebnis ergebnis;
        const char* grund;
    } cases[] = {
        {"booked", Satz("300", "P1", "A100"), TBuchungsergebnis::Gebucht, ""},
        {"the same span again", Satz("300", "P1", "A100"), TBuchungsergebnis::Kollision, ""},
        // Without a roster entry the shift id is empty, and that shift is defined on Thursdays.
        {"no roster", Satz("999", "P1", "A100", 14), TBuchungsergebnis::KeinDienstplan, ""},
        {"no shift on Tuesdays", Satz("100", "P1", "A100", 12), TBuchungsergebnis::KeineSchicht,
         ""},
        {"activity unknown to the allowance check", Satz("300", "LACK", ""),
         TBuchungsergebnis::Fehler, "Fehlermeldung Tat: LACK"},
        {"refused by the booking", Satz("300", "P1", "", 18), TBuchungsergebnis::Fehler,
         "interner Fehler! Fehlender Auftrag!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TZeitDatErgebnis r = BucheZeitDat(Modul(), c.satz);
        EXPECT_EQ(r.Ergebnis, c.ergebnis);
        EXPECT_EQ(r.Grund, c.grund);
    }
    EXPECT_EQ(Nummer(TBuchungsergebnis::Fehler), 5);
}

// The shift's break, the order's assembly allowance and the extra travel-allowance row all
// reach the booking.
TEST_F(BookingTest, RawRecordIsBookedWithBreaksAndAllowances) {
    const TZeitDatErgebnis r = BucheZeitDat(Modul(), Satz("300", "MONT", "A100"));
    ASSERT_EQ(r.Ergebnis, TBuchungsergebnis::Gebucht);
    const auto rows = Zeilen("300");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].ZEANFANG, 8);
    EXPECT_DOUBLE_EQ(rows[0].ZEENDE, 12.95);
    EXPECT_DOUBLE_EQ(rows[0].ZEPAUSEN, 0.5);
    EXPECT_EQ(rows[0].ZEZUKZ, "PR");
    EXPECT_DOUBLE_EQ(rows[0].ZEZUME, 4.5);
    EXPECT_EQ(rows[0].ZEBEMER, "Bemerkung");
    EXPECT_EQ(rows[0].ZEOFNUMM, "OF100");
    EXPECT_DOUBLE_EQ(rows[1].ZEANFANG, 12.95);
    EXPECT_EQ(rows[1].ZEZUKZ, "WZ");
    EXPECT_DOUBLE_EQ(rows[1].ZEZUME, 1);
}

}  // namespace
}  // namespace zs::test
