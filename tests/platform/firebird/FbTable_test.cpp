#include "platform/firebird/FbTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbTransaction.h"
#include "platform/run/Errors.h"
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
    Table zeitDat{connection, "ZEITDAT", "FEHLER is NULL", QueryOptions{.emptyStringAsNull = true}};
};

TEST_F(FbTableTest, ChangesAndDeletesAddressTheCurrentRowByItsKey) {
    EXPECT_THROW(zeitDat.field("MINUMM"), EDatabaseError);
    zeitDat.open();
    auto key = [this] {
        return zeitDat.field("MINUMM").asString() + " " + zeitDat.field("DATUM").asString();
    };
    // The database's order: mark the first row, delete the second, clear the third.
    const std::string marked = key();
    zeitDat.setAndPost("fehler", "ZEIT(3)");
    EXPECT_EQ(zeitDat.field("FEHLER").asString(), "ZEIT(3)");
    zeitDat.next();
    const std::string removed = key();
    zeitDat.remove();
    EXPECT_EQ(key(), removed) << "a deleted row stays current until the table moves on";
    zeitDat.next();
    ASSERT_FALSE(zeitDat.eof());
    const std::string cleared = key();
    zeitDat.setAndPost("FEHLER", "");  // NULL, as the options ask
    EXPECT_TRUE(zeitDat.field("FEHLER").isNull());
    zeitDat.next();
    EXPECT_TRUE(zeitDat.eof());
    EXPECT_TRUE(zeitDat.field("MINUMM").isNull());
    EXPECT_THROW(zeitDat.remove(), EDatabaseError);
    EXPECT_THROW(zeitDat.field("NOPE"), EDatabaseError);

    EXPECT_EQ(db.rows("select MINUMM || ' ' || DATUM, FEHLER from ZEITDAT where ANFANG = 7 "
                      "order by FEHLER nulls first"),
              (Rows{{cleared.substr(0, 13), "<NULL>"}, {marked.substr(0, 13), "ZEIT(3)"}}));
    EXPECT_EQ(db.value("select FEHLER from ZEITDAT where ANFANG = 13"), "ZEIT(1)");
    zeitDat.open();
    ASSERT_FALSE(zeitDat.eof());
    EXPECT_EQ(key(), cleared) << "marked rows stay out of a new selection";
    zeitDat.next();
    EXPECT_TRUE(zeitDat.eof());
}

// The walk the transfer run makes: each row is handled in a unit of work of its own that
// deletes it and commits, or deletes it and is undone, or the row is marked outside any unit
// of work. The cursor goes on across all of them (more rows than fit on one page, each with a
// remark read as it is met) and meets every row once, the undone ones included.
TEST_F(FbTableTest, AWalkGoesOnAcrossUnitsOfWorkAndMeetsEachRowOnce) {
    constexpr int kRows = 600;
    {
        Transaction fill(connection);
        Query insert(connection,
                     "insert into ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, BEMERKUNG) "
                     "values ('W', '2024-04-01', :N, :N, :B)");
        for (int n = 0; n < kRows; ++n) {
            insert.setInteger("N", n);
            insert.setString("B", "Bemerkung " + std::to_string(n));
            insert.execute();
        }
        fill.commit();
    }
    std::set<int> seen;
    int fromFixture = 0;
    for (zeitDat.open(); !zeitDat.eof(); zeitDat.next()) {
        if (zeitDat.field("MINUMM").asString() != "W") {
            ++fromFixture;
            continue;
        }
        const int n = zeitDat.field("ANFANG").asInteger();
        EXPECT_TRUE(seen.insert(n).second) << n << " met twice";
        EXPECT_EQ(zeitDat.field("BEMERKUNG").asString(), "Bemerkung " + std::to_string(n));
        if (n % 3 == 2) {
            zeitDat.setAndPost("FEHLER", "ZEIT(1)");
            continue;
        }
        Transaction work(connection);
        zeitDat.remove();
        if (n % 3 == 0)
            work.commit();
    }
    zeitDat.close();
    EXPECT_EQ(seen.size(), std::size_t{kRows});
    EXPECT_EQ(fromFixture, 3);
    EXPECT_EQ(db.value("select count(*) from ZEITDAT where MINUMM = 'W' and FEHLER is NULL"),
              std::to_string(kRows / 3));
    EXPECT_EQ(db.value("select count(*) from ZEITDAT where MINUMM = 'W' and FEHLER is NULL and "
                       "mod(ANFANG, 3) <> 1"),
              "0");
    EXPECT_EQ(db.value("select count(*) from ZEITDAT where MINUMM = 'W' and FEHLER = 'ZEIT(1)'"),
              std::to_string(kRows / 3));
}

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
