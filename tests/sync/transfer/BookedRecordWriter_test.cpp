/*
 * Checks that BookedRecordWriter::Write commits a collected booking only together with the
 * deletion of the ZEITDAT row it came from. The test books one raw row while collecting, then
 * calls Write twice with the same collected booking: once after the raw row has vanished and once
 * after it has been put back.
 */
#include "sync/transfer/BookedRecordWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "booking/ZeitDatBuchung.h"
#include "booking/dmZeiterfa.h"
#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbTable.h"
#include "platform/text/DateTime.h"
#include "support/TestDatabase.h"
#include "support/Workshop.h"

namespace zs {
namespace {

// The booking is written only when the statement deleted exactly the raw row: a row that another
// user deleted after the run read it leaves the statement without a trace and uncounted.
TEST(BookedRecordWriter, WritesTheBookingOnlyWithTheDeletionOfItsRawRow) {
    const std::string raw =
        "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM) VALUES ('E1', '2026-01-05', "
        "8.0, 9.0, 'WART');\n";
    test::TestDatabase db;
    db.exec(std::string(test::kOneEmployeeWorkshop) + raw);
    fb::Connection connection;
    db.configure(connection);
    const fb::Connection::Scope connected(connection);
    fb::Table zeitDat(connection, "ZEITDAT", "");
    zeitDat.open();
    TZeiterfassung zeiterfassung(connection);
    // With collecting on, BucheZeitDat leaves its booking in Gesammelt() for the writer instead of
    // in ZEITERFA, as the size check below shows.
    zeiterfassung.Sammeln(true);
    TZeitDatSatz satz;
    satz.MINUMM = "E1";
    satz.DATUM = static_cast<std::int32_t>(EncodeDate(2026, 1, 5));  // a Monday
    satz.ANFANG = 8.0;
    satz.ENDE = 9.0;
    satz.TANUMM = "WART";
    ASSERT_EQ(BucheZeitDat(zeiterfassung, satz).Ergebnis, TBuchungsergebnis::Gebucht);
    ASSERT_EQ(zeiterfassung.Gesammelt().size(), 1u);
    BookedRecordWriter writer(connection, zeitDat);
    RunCounts counts;
    RunCounts booked;
    booked.recordsBooked = 1;

    db.exec("DELETE FROM ZEITDAT;\n");
    // Nothing was deleted, so Write returns false, counts stay at zero and ZEITERFA stays empty.
    EXPECT_FALSE(writer.Write(zeiterfassung, counts, booked));
    EXPECT_EQ(counts.recordsBooked.value(), 0u);
    EXPECT_EQ(db.value("select count(*) from ZEITERFA"), "0");

    // The same row again, so that the second Write's deletion finds it.
    db.exec(raw);
    EXPECT_TRUE(writer.Write(zeiterfassung, counts, booked));
    EXPECT_EQ(counts.recordsBooked.value(), 1u);
    EXPECT_EQ(db.value("select count(*) from ZEITERFA where ZEANFANG = 8 and ZEENDE = 9"), "1");
    EXPECT_EQ(db.value("select count(*) from ZEITDAT"), "0");
    zeiterfassung.Sammeln(false);
}

}  // namespace
}  // namespace zs
