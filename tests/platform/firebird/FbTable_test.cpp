#include "platform/firebird/FbTable.h"

#include <gtest/gtest.h>

#include <optional>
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
    EXPECT_TRUE(zeitDat.remove());
    EXPECT_EQ(key(), removed) << "a deleted row stays current until the table moves on";
    EXPECT_FALSE(zeitDat.remove()) << "no row holds its key any more";
    zeitDat.next();
    ASSERT_FALSE(zeitDat.eof());
    const std::string cleared = key();
    zeitDat.setAndPost("FEHLER", "");  // NULL, as the options ask
    EXPECT_TRUE(zeitDat.field("FEHLER").isNull());
    zeitDat.next();
    EXPECT_TRUE(zeitDat.eof());
    EXPECT_TRUE(zeitDat.field("MINUMM").isNull());
    EXPECT_THROW((void)zeitDat.remove(), EDatabaseError);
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
        EXPECT_TRUE(zeitDat.remove());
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

// Remarks of every length, written through a text parameter or (long ones) a blob, are read
// back whole by a walk that reads short texts within the row and long ones from their blobs;
// NULL stays NULL and an empty remark empty. The walk still changes and deletes by the key.
TEST_F(FbTableTest, TextsOfEveryLengthAreStoredAndReadWhole) {
    std::string umlauts;
    for (int i = 0; i < 4000; ++i)
        umlauts += "ä";  // 8,000 bytes here, 4,000 characters in the database
    const std::vector<std::optional<std::string>> written = {
        std::nullopt,
        "",
        "Grüße aus Köln",
        std::string(kInlineTextLength, 'a'),      // the longest read within the row
        std::string(kInlineTextLength + 1, 'b'),  // read from its blob
        umlauts,                                  // the longest written as a text
        std::string(8001, 'd'),                   // written as a blob
        std::string(70000, 'e'),                  // several blob segments
    };
    Query insert(connection,
                 "insert into ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, BEMERKUNG) "
                 "values ('T', '2024-04-01', :N, :N, :B)");
    for (std::size_t n = 0; n < written.size(); ++n) {
        insert.setInteger("N", static_cast<std::int64_t>(n));
        if (written[n])
            insert.setString("B", *written[n]);
        else
            insert.setNull("B");
        insert.execute();
    }
    EXPECT_EQ(db.rows("select ANFANG, BEMERKUNG is null, char_length(BEMERKUNG) from ZEITDAT "
                      "where MINUMM = 'T' and ANFANG in (0, 1, 5, 7) order by ANFANG"),
              (Rows{{"0", "True", "<NULL>"},
                    {"1", "False", "0"},
                    {"5", "False", "4000"},
                    {"7", "False", "70000"}}));

    Table walk(connection, "ZEITDAT", "MINUMM = 'T'");
    walk.readShortTextsInline();
    walk.orderBy("ANFANG");
    std::size_t n = 0;
    for (walk.open(); !walk.eof(); walk.next(), ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, written.size());
        EXPECT_EQ(walk.field("BEMERKUNG").isNull(), !written[n]);
        if (written[n]) {
            EXPECT_EQ(walk.field("BEMERKUNG").asString(), *written[n]);
        }
        if (n == 3)
            walk.setAndPost("FEHLER", "ZEIT(1)");
        if (n == 4) {
            EXPECT_TRUE(walk.remove());
        }
    }
    EXPECT_EQ(n, written.size());
    EXPECT_EQ(db.rows("select ANFANG, FEHLER from ZEITDAT where MINUMM = 'T' and ANFANG in (3, "
                      "4, 5)"),
              (Rows{{"3", "ZEIT(1)"}, {"5", "<NULL>"}}));
}

TEST_F(FbTableTest, ATableWithoutPrimaryKeyCannotChangeSingleRows) {
    db.exec("create table OHNEKEY (A integer);\ninsert into OHNEKEY values (1);\n");
    Table ohne(connection, "OHNEKEY", "");
    ohne.open();
    EXPECT_EQ(ohne.field("a").asInteger(), 1);
    EXPECT_THROW(ohne.setAndPost("A", "2"), EDatabaseError);
    EXPECT_THROW((void)ohne.remove(), EDatabaseError);
}

}  // namespace
}  // namespace zs::fb
