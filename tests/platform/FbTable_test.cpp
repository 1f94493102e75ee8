/*
 * Checks a filtered table cursor against a test database: the fixture fills ZEITDAT with four
 * rows, one of which already has FEHLER set, and opens a Table that sees only rows where FEHLER is
 * NULL and writes an empty string as NULL. The tests walk the cursor with open, next and eof,
 * change or delete the current row, then read the database directly to see which rows were hit. A
 * table without a primary key can still be read, but changing or deleting a single row is refused.
 */
#include "platform/FbTable.h"

#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "platform/FbConnection.h"
#include "support/TestDatabase.h"

namespace zs::fb {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class FbTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db.exec(
            "insert into ZEITDAT (MINUMM, DATUM, ANFANG, ENDE) values ('M1', '2024-03-11', 7, "
            "12);\n"
            "insert into ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, FEHLER) values ('M1', "
            "'2024-03-11', 13, 14, 'ZEIT(1)');\n"
            "insert into ZEITDAT (MINUMM, DATUM, ANFANG, ENDE) values ('M1', '2024-03-12', 7, "
            "12);\n"
            "insert into ZEITDAT (MINUMM, DATUM, ANFANG, ENDE) values ('M2', '2024-03-11', 7, "
            "12);\n");
        db.configure(connection);
        connection.connect();
    }

    test::TestDatabase db;
    Connection connection;
    // Declared after connection, so it is built on a connection that SetUp only configures and
    // connects later; until open() runs, the table has no current row.
    Table zeitDat{connection, "ZEITDAT", "FEHLER is NULL", QueryOptions{.emptyStringAsNull = true}};
};

TEST_F(FbTableTest, ChangesAndDeletesAddressTheCurrentRowByItsKey) {
    // Before open() there is no current row, so even a known column is refused.
    EXPECT_THROW(zeitDat.field("MINUMM"), EDatabaseError);
    zeitDat.open();
    auto key = [this] {
        return zeitDat.field("MINUMM").asString() + " " + zeitDat.field("DATUM").asString();
    };
    // The database's order: mark the first row, delete the second, clear the third.
    const std::string marked = key();
    // The lower-case column name is accepted, so setAndPost matches column names regardless of
    // case.
    zeitDat.setAndPost("fehler", "ZEIT(3)");
    EXPECT_EQ(zeitDat.field("FEHLER").asString(), "ZEIT(3)");
    zeitDat.next();
    zeitDat.remove();
    // After remove() the cursor stands on the next row, the third one, not at the end.
    ASSERT_FALSE(zeitDat.eof());
    const std::string cleared = key();
    zeitDat.setAndPost("FEHLER", "");  // NULL, as the options ask
    EXPECT_TRUE(zeitDat.field("FEHLER").isNull());
    zeitDat.next();
    EXPECT_TRUE(zeitDat.eof());
    EXPECT_TRUE(zeitDat.field("MINUMM").isNull());
    // Past the last row every field reads as NULL, but there is no row left to delete.
    EXPECT_THROW(zeitDat.remove(), EDatabaseError);
    EXPECT_THROW(zeitDat.field("NOPE"), EDatabaseError);

    // Two of the three rows with ANFANG 7 remain. substr(0, 13) keeps MINUMM, a blank and the
    // ten-character date, e.g. "M1 2024-03-11".
    EXPECT_EQ(db.rows("select MINUMM || ' ' || DATUM, FEHLER from ZEITDAT where ANFANG = 7 "
                      "order by FEHLER nulls first"),
              (Rows{{cleared.substr(0, 13), "<NULL>"}, {marked.substr(0, 13), "ZEIT(3)"}}));
    // The row with FEHLER already set was never in the selection, so it keeps its value.
    EXPECT_EQ(db.value("select FEHLER from ZEITDAT where ANFANG = 13"), "ZEIT(1)");
    // Reopening selects again: the marked row now has FEHLER and drops out, so only the cleared
    // row is left.
    zeitDat.open();
    ASSERT_FALSE(zeitDat.eof());
    EXPECT_EQ(key(), cleared) << "marked rows stay out of a new selection";
    zeitDat.next();
    EXPECT_TRUE(zeitDat.eof());
}

// An empty filter selects every row; reading works even though the table has no key.
TEST_F(FbTableTest, ATableWithoutPrimaryKeyCannotChangeSingleRows) {
    db.exec("create table OHNEKEY (A integer);\ninsert into OHNEKEY values (1);\n");
    Table ohne(connection, "OHNEKEY", "");
    ohne.open();
    EXPECT_EQ(ohne.field("a").asInteger(), 1);
    EXPECT_THROW(ohne.setAndPost("A", "2"), EDatabaseError);
    EXPECT_THROW(ohne.remove(), EDatabaseError);
}

}  // namespace
}  // namespace zs::fb
