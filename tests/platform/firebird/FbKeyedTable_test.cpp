/*
 * Checks a keyed table that reads a whole table once, ordered by its key column, and then finds
 * rows by exact key from memory. It covers boolean domain mapping, case-sensitive lookup, the
 * position after a miss, reading after a disconnect, and an empty or missing table.
 */
#include <gtest/gtest.h>

#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbKeyedTable.h"
#include "platform/run/Errors.h"
#include "support/TestDatabase.h"

namespace zs::fb {
namespace {

TEST(FbKeyedTable, LocatesExactKeysFromMemoryAndKeepsPositionOnMiss) {
    test::TestDatabase db;
    db.exec(
        "insert into TAETIGKE (TANUMM, TATART, TAMONT, TAWEGZUL) values ('20', 'P', 1, 'W1');\n"
        "insert into TAETIGKE (TANUMM, TATART, TAMONT, TAWEGZUL) values ('10', 'R', 0, '...');\n"
        "insert into TAETIGKE (TANUMM, TATART, TAMONT, TAWEGZUL) values ('a', 'O', 0, '...');\n");
    Connection connection;
    db.configure(connection);
    connection.connect();
    KeyedTable tat(connection, "Taetigke", "TANUMM", QueryOptions{.booleanDomains = true});
    // locate before open throws, because the rows are only there after open.
    EXPECT_THROW(tat.locate("10"), EDatabaseError);
    tat.open();
    ASSERT_EQ(tat.recordCount(), 3u);
    // Keys are text, so '10' sorts before '20' and 'a'; field names are matched without regard to
    // case.
    EXPECT_EQ(tat.field("tanumm").asString(), "10");  // ordered by the key

    ASSERT_TRUE(tat.locate("20"));
    EXPECT_EQ(tat.field("TATART").asString(), "P");
    EXPECT_TRUE(tat.field("TAMONT").isBoolean());
    EXPECT_TRUE(tat.field("TAMONT").asBoolean());
    EXPECT_EQ(tat.field("TAWEGZUL").asString(), "W1");

    // '2' is only a prefix of '20' and misses; after these misses the cursor still stands on 20.
    EXPECT_FALSE(tat.locate("A"));  // exact, case-sensitive
    EXPECT_FALSE(tat.locate("2"));
    EXPECT_FALSE(tat.locate(""));
    EXPECT_EQ(tat.field("TANUMM").asString(), "20");
    ASSERT_TRUE(tat.locate("a"));
    EXPECT_FALSE(tat.field("TAMONT").asBoolean());
    EXPECT_THROW(tat.field("NOPE"), EDatabaseError);

    // Rows stay readable after the connection closes; the table was read once.
    connection.disconnect();
    EXPECT_TRUE(tat.locate("10"));
    EXPECT_EQ(tat.field("TATART").asString(), "R");
}

TEST(FbKeyedTable, EmptyTableReadsNullFields) {
    test::TestDatabase db;
    Connection connection;
    db.configure(connection);
    connection.connect();
    KeyedTable zl(connection, "TabZL", "ZLKennz");
    zl.open();
    EXPECT_EQ(zl.recordCount(), 0u);
    EXPECT_FALSE(zl.locate("STD"));
    // With no rows and after a failed locate, fields read as NULL rather than throwing.
    EXPECT_TRUE(zl.field("ZLEINHEIT").isNull());
    KeyedTable missing(connection, "NOTABLE", "ID");
    // Opening a table that does not exist throws Firebird's error.
    EXPECT_THROW(missing.open(), EFirebirdError);
}

}  // namespace
}  // namespace zs::fb
