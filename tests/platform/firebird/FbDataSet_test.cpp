/*
 * Exercises a data set that reads one MiNumm's day from ZEITERFA through a two-parameter select,
 * and writes through separate insert, delete, refresh and lock statements. The fixture seeds four
 * rows, opens the list on the two that match M1 on 2024-03-11, and starts() lists them as
 * start-activity pairs. The tests cover ordering and re-reading with new parameters, posting,
 * collecting inserts without writing them, a refused post, removal, locate, and behaviour across a
 * dropped connection.
 */
#include <gtest/gtest.h>

#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbDataSet.h"
#include "platform/run/Errors.h"
#include "platform/text/DateTime.h"
#include "support/TestDatabase.h"

namespace zs::fb {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The day list of booked entries, as the booking module declares it.
DataSetSql DayListSql() {
    const char* columns =
        "ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZEENDE, ZEPAUSEN, ZEPAUBEZ, ZETARMTAT, ZEBEMER, "
        "ZEUESTDKZ, ZEZUKZ, ZEZUME, ZESTUECK, ZEOFNUMM";
    DataSetSql sql;
    sql.select = SqlLines({"Select *", "from Zeiterfa",
                           "where ZeMiNumm=:MiNumm and ZeAufzDat=:Datum", "order by ZEAnfang"});
    sql.insert = SqlLines({"INSERT INTO ZEITERFA", std::string("  (") + columns + ")", "VALUES",
                           "  (:ZEMINUMM, :ZEAUFZDAT, :ZEANFANG, :ZEENDE, :ZEPAUSEN, :ZEPAUBEZ, "
                           ":ZETARMTAT, :ZEBEMER, :ZEUESTDKZ, :ZEZUKZ, :ZEZUME, :ZESTUECK, "
                           ":ZEOFNUMM)"});
    // Delete and lock match on the Old_ values, so a row is found by the key it had when read,
    // while refresh matches on the current key values.
    sql.remove = SqlLines({"DELETE FROM ZEITERFA", "WHERE",
                           "  ZEMINUMM = :Old_ZEMINUMM AND ZEAUFZDAT = :Old_ZEAUFZDAT AND "
                           "ZEANFANG = :Old_ZEANFANG"});
    sql.refresh = SqlLines({std::string("SELECT ") + columns + " FROM ZEITERFA", "WHERE",
                            "  ZEMINUMM = :ZEMINUMM AND ZEAUFZDAT = :ZEAUFZDAT AND ZEANFANG = "
                            ":ZEANFANG"});
    sql.lock = SqlLines({"SELECT NULL FROM ZEITERFA", "WHERE",
                         "ZEMINUMM = :Old_ZEMINUMM AND ZEAUFZDAT = :Old_ZEAUFZDAT AND ZEANFANG = "
                         ":Old_ZEANFANG",
                         "FOR UPDATE WITH LOCK"});
    return sql;
}

class FbDataSetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The two M1 rows for the day are inserted out of start order (12 before 7), so only the
        // order by can put them right; the other two rows differ in day or in MiNumm and must stay
        // out.
        db.exec(
            "insert into ZEITERFA (ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZEENDE, ZETARMTAT) "
            "values ('M1', '2024-03-11', 12.0, 16.0, 'B');\n"
            "insert into ZEITERFA (ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZEENDE, ZETARMTAT) "
            "values ('M1', '2024-03-11', 7.0, 12.0, 'A');\n"
            "insert into ZEITERFA (ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZEENDE, ZETARMTAT) "
            "values ('M1', '2024-03-12', 7.0, 12.0, 'X');\n"
            "insert into ZEITERFA (ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZEENDE, ZETARMTAT) "
            "values ('M2', '2024-03-11', 7.0, 12.0, 'Y');\n");
        db.configure(connection);
        connection.connect();
        list.setString("MiNumm", "M1");
        list.setDateTime("Datum", day);
        list.open();
    }

    // Walks from first to eof and leaves the cursor at eof, so a test that reads fields afterwards
    // must move it again.
    std::vector<std::string> starts() {
        std::vector<std::string> result;
        for (list.first(); !list.eof(); list.next())
            result.push_back(list.field("ZEANFANG").asString() + "-" +
                             list.field("ZETARMTAT").asString());
        return result;
    }

    test::TestDatabase db;
    Connection connection;
    const double day = EncodeDate(2024, 3, 11);
    // emptyStringAsNull makes an empty text bind as NULL, which the posting tests rely on for
    // ZEUESTDKZ.
    DataSet list{connection, DayListSql(),
                 QueryOptions{.emptyStringAsNull = true, .booleanDomains = true}};
};

TEST_F(FbDataSetTest, SelectsTheDayInOrderAndFollowsNewParameters) {
    EXPECT_EQ(list.recordCount(), 2u);
    EXPECT_EQ(starts(), (std::vector<std::string>{"7-A", "12-B"}));
    // refresh runs the select again with the parameters as they are now set: the next day has only
    // the X row, and the unknown M9 gives no rows.
    list.setDateTime("Datum", day + 1);
    list.refresh();
    EXPECT_EQ(starts(), (std::vector<std::string>{"7-X"}));
    list.setString("MiNumm", "M9");
    list.refresh();
    EXPECT_TRUE(list.eof());
    EXPECT_TRUE(list.field("ZEANFANG").isNull());
}

TEST_F(FbDataSetTest, PostStoresTheRowAndReReadsIt) {
    list.append();
    EXPECT_TRUE(list.inserting());
    EXPECT_TRUE(list.field("ZEENDE").isNull());
    list.field("ZEMINUMM").setString("M1");
    list.field("ZEAUFZDAT").setDateTime(day);
    list.field("ZEANFANG").setFloat(16.0);
    list.field("ZEENDE").setFloat(18.25);
    list.field("ZEPAUSEN").setFloat(0.0);
    list.field("ZETARMTAT").setString("C");
    list.field("ZEBEMER").setString("Überstunden für Kühn");
    list.field("ZEUESTDKZ").setString("");  // empty codes are stored as NULL
    list.field("ZEZUKZ").setString("...");
    list.field("ZESTUECK").setInteger(3);
    // post writes the row through the insert statement and leaves insert mode; the fields then
    // read back the stored values, including NULL for the empty code.
    list.post();
    EXPECT_FALSE(list.inserting());
    EXPECT_EQ(list.field("ZETARMTAT").asString(), "C");
    EXPECT_TRUE(list.field("ZEUESTDKZ").isNull());
    EXPECT_DOUBLE_EQ(list.field("ZEAUFZDAT").asDateTime(), day);
    // Outside an insert a field cannot be set, so this throws.
    EXPECT_THROW(list.field("ZEENDE").setFloat(1.0), EDatabaseError);

    EXPECT_EQ(db.rows("select ZEENDE, ZEPAUSEN, ZEPAUBEZ, ZEBEMER, ZEUESTDKZ, ZEZUKZ, ZESTUECK "
                      "from ZEITERFA where ZEANFANG = 16"),
              (Rows{{"18.25", "0", "<NULL>", "Überstunden für Kühn", "<NULL>", "...", "3"}}));
    // The posted row joins the open selection in start order at once, and refresh finds it in the
    // table as well, giving three.
    EXPECT_EQ(starts(), (std::vector<std::string>{"7-A", "12-B", "16-C"}));
    list.refresh();
    EXPECT_EQ(list.recordCount(), 3u);
}

// While collecting, a posted row joins the selection as if stored, but only the caller writes
// it; reading the day again forgets what was collected, and a deletion is refused meanwhile.
TEST_F(FbDataSetTest, CollectedRowsAreLeftToTheCallerToWrite) {
    // With collecting on, post adds the row to the selection and to collected() but sends nothing
    // to the database.
    list.collectInserts(true);
    list.append();
    list.field("ZEMINUMM").setString("M1");
    list.field("ZEAUFZDAT").setDateTime(day);
    list.field("ZEANFANG").setFloat(16.0);
    list.field("ZETARMTAT").setString("C");
    list.field("ZEUESTDKZ").setString("");  // NULL, as the options ask
    list.post();
    EXPECT_EQ(starts(), (std::vector<std::string>{"7-A", "12-B", "16-C"}));
    ASSERT_EQ(list.collected().size(), 1u);
    const auto& row = list.collected().front();
    const std::string name = "ZETARMTAT";
    // A collected row is a vector of values indexed by columnIndex; Field wraps one of them
    // together with its column name so it can be read as the list would read it.
    EXPECT_EQ(Field(&row[list.columnIndex(name)], &name, false).asString(), "C");
    EXPECT_TRUE(row[list.columnIndex("ZEUESTDKZ")].isNull());
    EXPECT_TRUE(row[list.columnIndex("ZEENDE")].isNull());
    EXPECT_EQ(db.value("select count(*) from ZEITERFA"), "4");
    ASSERT_TRUE(list.locate({{"ZEANFANG", Value::integer(7)}}));
    EXPECT_THROW(list.remove(), EDatabaseError);

    list.refresh();
    EXPECT_TRUE(list.collected().empty());
    EXPECT_EQ(starts(), (std::vector<std::string>{"7-A", "12-B"}));

    // Collecting ended, a post stores again.
    list.collectInserts(false);
    list.append();
    list.field("ZEMINUMM").setString("M1");
    list.field("ZEAUFZDAT").setDateTime(day);
    list.field("ZEANFANG").setFloat(17.0);
    list.post();
    EXPECT_EQ(db.value("select count(*) from ZEITERFA"), "5");
}

TEST_F(FbDataSetTest, RefusedPostKeepsTheRowUntilCancelled) {
    ASSERT_TRUE(list.locate({{"ZEANFANG", Value::floating(12.0)}}));
    list.append();
    list.field("ZEMINUMM").setString("M1");
    list.field("ZEAUFZDAT").setDateTime(day);
    list.field("ZEANFANG").setFloat(7.0);  // the key of an existing entry
    try {
        // The insert collides with the seeded 7.0 entry, so Firebird refuses it, and the message
        // names the table.
        list.post();
        ADD_FAILURE();
    } catch (const EFirebirdError& e) {
        EXPECT_NE(std::string(e.what()).find("(Tabelle ZEITERFA)"), std::string::npos) << e.what();
    }
    // A refused post keeps the row in insert mode and counted, so the caller can correct it or
    // cancel it.
    EXPECT_TRUE(list.inserting());
    EXPECT_EQ(list.recordCount(), 3u);
    list.cancel();
    EXPECT_FALSE(list.inserting());
    EXPECT_EQ(list.recordCount(), 2u);
    // After cancel the cursor is back on the 12 entry that was located before the append.
    EXPECT_EQ(list.field("ZETARMTAT").asString(), "B");
    EXPECT_EQ(db.value("select count(*) from ZEITERFA"), "4");
}

TEST_F(FbDataSetTest, RemoveDeletesTheRowAndMovesToTheNext) {
    ASSERT_TRUE(list.locate({{"ZEMINUMM", Value::text("M1")}, {"ZEANFANG", Value::integer(7)}}));
    // remove deletes the current row and moves to the next one, here the 12 entry; removing the
    // last row leaves eof, where a further remove throws.
    list.remove();
    EXPECT_EQ(list.recordCount(), 1u);
    EXPECT_EQ(list.field("ZETARMTAT").asString(), "B");
    list.remove();
    EXPECT_TRUE(list.eof());
    EXPECT_THROW(list.remove(), EDatabaseError);
    EXPECT_EQ(db.rows("select ZETARMTAT from ZEITERFA order by ZETARMTAT"), (Rows{{"X"}, {"Y"}}));
}

TEST_F(FbDataSetTest, LocateMatchesEveryGivenColumnAndKeepsPositionOnMiss) {
    // A row matches only when every listed column equals its value.
    ASSERT_TRUE(list.locate({{"ZEMINUMM", Value::text("M1")},
                             {"ZEAUFZDAT", Value::dateTime(day)},
                             {"ZEANFANG", Value::floating(12.0)}}));
    EXPECT_EQ(list.field("ZETARMTAT").asString(), "B");
    // Text compares case-sensitively ('m1' misses) and floats compare exactly (7.0001 misses);
    // after each miss the cursor stays on B.
    EXPECT_FALSE(list.locate({{"ZEMINUMM", Value::text("m1")}, {"ZEANFANG", Value::floating(7)}}));
    EXPECT_FALSE(list.locate({{"ZEANFANG", Value::floating(7.0001)}}));
    EXPECT_EQ(list.field("ZETARMTAT").asString(), "B");
    EXPECT_THROW(list.locate({{"NOPE", Value::text("x")}}), EDatabaseError);
}

TEST_F(FbDataSetTest, StoresAreCommittedAndNeedTheConnection) {
    list.append();
    list.field("ZEMINUMM").setString("M1");
    list.field("ZEAUFZDAT").setDateTime(day);
    list.field("ZEANFANG").setFloat(20.0);
    // A second connection sees the row, which shows that post committed it.
    list.post();
    Connection other;
    db.configure(other);
    other.connect();
    Query count(other, "select count(*) from ZEITERFA where ZEANFANG = 20");
    count.open();
    EXPECT_EQ(count.field(std::size_t{0}).asInteger(), 1);

    connection.disconnect();
    // With the attachment gone the delete cannot run, and it throws EDatabaseError.
    EXPECT_THROW(list.remove(), EDatabaseError);
    connection.connect();
    list.remove();  // statements are prepared again on the new attachment
    count.refresh();
    EXPECT_EQ(count.field(std::size_t{0}).asInteger(), 0);
}

}  // namespace
}  // namespace zs::fb
