/*
 * Exercises Query against a test database: binding named parameters, converting values and NULL in
 * both directions, committing each statement, Latin-1 storage, mapping boolean domains, binding
 * empty strings as NULL, wording errors, and preparing statements. The fixture opens one
 * connection for each test. TestDatabase's rows and value helpers read back what was stored, and
 * NULL shows there as <NULL>.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbQuery.h"
#include "platform/run/Errors.h"
#include "platform/text/DateTime.h"
#include "support/TestDatabase.h"

namespace zs::fb {
namespace {

using test::TestDatabase;
using Rows = std::vector<std::vector<std::string>>;

class FbQueryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db.configure(connection);
        connection.connect();
    }

    TestDatabase db;
    Connection connection;
};

// UPDATE OR INSERT replaces a row whose key matches instead of failing, so a second write that
// agrees on the key changes the row rather than adding one.
const std::string kInsZeitDat =
    SqlLines({"UPDATE OR INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, ANUMM, OFNUMM, "
              "BEMERKUNG, KENNZEICHEN)",
              "VALUES (:MINUMM, :DATUM, :ANFANG, :ENDE, :TANUMM, :ANUMM, :OFNUMM, :BEMERKUNG, "
              ":KENNZEICHEN);"});

TEST_F(FbQueryTest, NamedParametersBindEveryPlaceAndSkipLiteralsAndComments) {
    // Row 1's path holds a colon, so a literal containing ':b' must survive binding.
    db.exec("INSERT INTO PFADE VALUES (1, 'a:b');\nINSERT INTO PFADE VALUES (2, 'x');\n");
    Query q(connection,
            SqlLines({"select ID, PFAD, ':ID' as LIT, 'it''s :ID' as LIT2", "from PFADE -- :NOPE",
                      "where /* :NOPE */ (ID = :id or ID = :ID + 1) and \":x\" = ':x'"}));
    // The quoted identifier above does not exist; first make sure it is left as written.
    q.setInteger("Id", 1);
    // That the failure comes from Firebird, not from binding, shows the quoted name was passed
    // through untouched.
    EXPECT_THROW(q.open(), EFirebirdError);

    Query ok(connection,
             SqlLines({"select ID, PFAD, ':ID' as LIT, 'it''s :ID' as LIT2", "from PFADE -- :NOPE",
                       "where /* :NOPE */ (ID = :id or ID = :ID + 1)", "order by ID"}));
    EXPECT_EQ(ok.paramNames(), std::vector<std::string>{"ID"});
    // ID = 1 or ID = 1 + 1 selects rows 1 and 2.
    ok.setInteger("iD", 1);
    ok.open();
    ASSERT_FALSE(ok.eof());
    EXPECT_EQ(ok.field("lit").asString(), ":ID");
    EXPECT_EQ(ok.field("LIT2").asString(), "it's :ID");
    EXPECT_EQ(ok.field("pfad").asString(), "a:b");
    ok.next();
    EXPECT_EQ(ok.field(std::size_t{0}).asInteger(), 2);
    ok.next();
    EXPECT_TRUE(ok.eof());
    // Setting a name the statement does not have throws.
    EXPECT_THROW(ok.setString("NOPE", "x"), EDatabaseError);
}

// Inside a block its own variables are named in quotes (:"V"), which is no parameter of the
// statement; an input declared with a column's type takes a value as the column would.
TEST_F(FbQueryTest, BlockVariablesInQuotesAreNoParametersAndInputsTakeColumnTypes) {
    Query q(connection,
            SqlLines({"EXECUTE BLOCK (V TYPE OF COLUMN ZEITDAT.MINUMM = :V, "
                      "B TYPE OF COLUMN ZEITDAT.BEMERKUNG = :B)",
                      "RETURNS (R VARCHAR(20), N INTEGER) AS BEGIN",
                      "SELECT :\"V\" || '|', CHAR_LENGTH(:\"B\") FROM RDB$DATABASE INTO \"R\", "
                      "\"N\";",
                      "SUSPEND; END"}));
    // V and B after = are inputs of the statement; the quoted :"V" and :"B" in the body are the
    // block's own variables and are not listed.
    EXPECT_EQ(q.paramNames(), (std::vector<std::string>{"V", "B"}));
    q.setString("V", "E1");
    q.setString("B", "Bemerkung");
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.field("R").asString(), "E1|");
    // CHAR_LENGTH counts characters: 'Bemerkung' has nine.
    EXPECT_EQ(q.field("N").asInteger(), 9);
    q.close();
    // Longer than the column holds.
    q.setString("V", "12345678901");
    EXPECT_THROW(q.open(), EFirebirdError);
}

TEST_F(FbQueryTest, ValuesAndNullRoundTripForEveryKind) {
    Query ins(connection, kInsZeitDat);
    const double datum = EncodeDate(2024, 3, 11);
    ins.setString("MINUMM", "M1");
    ins.setDateTime("DATUM", datum);
    ins.setFloat("ANFANG", 7.33);
    ins.setFloat("ENDE", 24.0);
    ins.setString("TANUMM", "T1");
    ins.setNull("ANUMM");
    ins.setNull("OFNUMM");
    // The dash and the check mark have no Latin-1 form and come back as '?', as the read-back
    // shows.
    ins.setString("BEMERKUNG", "Grüße aus Köln – ✓");
    ins.setNull("KENNZEICHEN");
    ins.execute();
    // The second execute keeps the earlier bound values for parameters it does not set again
    // (DATUM, ANFANG, ENDE, TANUMM), so the M2 row repeats them.
    ins.setString("MINUMM", "M2");
    ins.setNull("BEMERKUNG");
    ins.setString("KENNZEICHEN", "S");
    ins.setInteger("ANUMM", 4711);  // Firebird converts to the column's text
    ins.execute();

    EXPECT_EQ(
        db.rows("select MINUMM, DATUM, ANFANG, ENDE, TANUMM, ANUMM, OFNUMM, BEMERKUNG, "
                "KENNZEICHEN from ZEITDAT order by MINUMM"),
        (Rows{{"M1", "2024-03-11 00:00:00", "7.33", "24", "T1", "<NULL>", "<NULL>",
               "Grüße aus Köln ? ?", "<NULL>"},
              {"M2", "2024-03-11 00:00:00", "7.33", "24", "T1", "4711", "<NULL>", "<NULL>", "S"}}));

    Query sel(connection, "select * from ZEITDAT where MINUMM = :M");
    sel.setString("M", "M1");
    sel.open();
    // Dates come back as the same double that EncodeDate produced.
    EXPECT_DOUBLE_EQ(sel.field("DATUM").asDateTime(), datum);
    EXPECT_DOUBLE_EQ(sel.field("anfang").asFloat(), 7.33);
    EXPECT_TRUE(sel.field("ANUMM").isNull());
    // A NULL field reads as the empty or zero value of each kind, and as false.
    EXPECT_EQ(sel.field("ANUMM").asString(), "");
    EXPECT_EQ(sel.field("ANUMM").asInteger(), 0);
    EXPECT_EQ(sel.field("ANUMM").asFloat(), 0.0);
    EXPECT_FALSE(sel.field("ANUMM").asBoolean());
    // FEHLER was never written and is NULL, so it reads as 0 too.
    EXPECT_EQ(sel.field("FEHLER").asDateTime(), 0.0);
    sel.setString("M", "none");
    sel.refresh();
    EXPECT_TRUE(sel.eof());
    // After a refresh that finds no rows, the fields read as NULL and zero.
    EXPECT_TRUE(sel.field("MINUMM").isNull());
    EXPECT_EQ(sel.field("ANFANG").asFloat(), 0.0);

    Query ts(connection,
             "select cast(:T as timestamp) as T, cast(:I as integer) as I, "
             "cast(:D as double precision) as D, cast(:N as integer) as N, "
             "cast(:ND as double precision) as ND, cast(:NT as timestamp) as NT, "
             "cast(:NS as varchar(5)) as NS from RDB$DATABASE");
    // A leap-day timestamp two seconds before midnight exercises both the date part and the time
    // part.
    const double when = EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 58, 0);
    ts.setDateTime("T", when);
    ts.setInteger("I", -42);
    ts.setFloat("D", 0.05);
    ts.setNull("N");
    ts.setNull("ND");
    ts.setValue("NT", Value::null());
    ts.setNull("NS");
    ts.open();
    // The double may differ in its last bits, hence EXPECT_NEAR, while the text form is exact to
    // the second.
    EXPECT_NEAR(ts.field("T").asDateTime(), when, 1e-9);
    EXPECT_EQ(ts.field("T").asString(), "2024-02-29 23:59:58");
    EXPECT_EQ(ts.field("I").asInteger(), -42);
    EXPECT_EQ(ts.field("D").asString(), "0.05");
    for (const char* name : {"N", "ND", "NT", "NS"})
        EXPECT_TRUE(ts.field(name).isNull()) << name;
    // The same statement again with the kinds swapped: text where a number was and back.
    ts.setString("I", "17");
    ts.setString("N", "5");
    ts.setFloat("D", 2.5);
    // refresh binds the changed kinds to the prepared statement, and the casts in the SQL turn the
    // text into integers.
    ts.refresh();
    EXPECT_EQ(ts.field("I").asInteger(), 17);
    EXPECT_EQ(ts.field("N").asInteger(), 5);
    EXPECT_EQ(ts.field("D").asFloat(), 2.5);
}

TEST_F(FbQueryTest, UpdateOrInsertReplacesByKeyAndKeepsUnwrittenColumn) {
    Query ins(connection, kInsZeitDat);
    auto write = [&](double ende, const char* bemerkung) {
        ins.setString("MINUMM", "M1");
        ins.setDateTime("DATUM", EncodeDate(2024, 3, 11));
        ins.setFloat("ANFANG", 8.0);
        ins.setFloat("ENDE", ende);
        ins.setString("TANUMM", "T1");
        ins.setNull("ANUMM");
        ins.setNull("OFNUMM");
        ins.setString("BEMERKUNG", bemerkung);
        ins.setString("KENNZEICHEN", "B");
        ins.execute();
    };
    write(12.0, "erst");
    Query mark(connection, "update ZEITDAT set FEHLER = :F");
    // FEHLER is not in the UPDATE OR INSERT column list, so the second write must leave this mark
    // in place.
    mark.setString("F", "ZEIT(3)");
    mark.execute();
    write(16.5, "dann");
    // A single row remains: the second write replaced the first one by key.
    EXPECT_EQ(db.rows("select ENDE, BEMERKUNG, FEHLER from ZEITDAT"),
              (Rows{{"16.5", "dann", "ZEIT(3)"}}));
}

TEST_F(FbQueryTest, EveryStatementIsCommittedAsItCompletes) {
    Query ins(connection, "insert into TABZL (ZLKENNZ, ZLEINHEIT) values (:K, :E)");
    ins.setString("K", "W1");
    ins.setString("E", "STD");
    // execute commits on completion, so the row is visible to another attachment at once.
    ins.execute();
    // A second attachment of the same process sees the row while the first is still connected.
    Connection other;
    db.configure(other);
    other.connect();
    Query sel(other, "select count(*) from TABZL");
    sel.open();
    EXPECT_EQ(sel.field(std::size_t{0}).asInteger(), 1);
    // A refused statement undoes only itself.
    ins.setString("K", "W1");
    // The duplicate key W1 is refused, and the earlier committed row keeps the count at one.
    EXPECT_THROW(ins.execute(), EFirebirdError);
    sel.refresh();
    EXPECT_EQ(sel.field(std::size_t{0}).asInteger(), 1);
}

TEST_F(FbQueryTest, TextIsStoredAsLatin1) {
    Query ins(connection, "insert into PFADE (ID, PFAD) values (:ID, :PFAD)");
    ins.setInteger("ID", 1);
    // Umlauts and ß exist in Latin-1 and survive; the euro sign and the CJK character do not, and
    // become '?'.
    ins.setString("PFAD", "Müller ÄÖÜß € 日");
    ins.execute();
    EXPECT_EQ(db.value("select PFAD from PFADE"), "Müller ÄÖÜß ? ?");
    // Fifteen bytes for fifteen characters shows one byte per character is stored, not UTF-8.
    EXPECT_EQ(db.value("select octet_length(PFAD) from PFADE"), "15");
}

TEST_F(FbQueryTest, BooleanDomainColumnsReadAsBooleansWhenAsked) {
    db.exec(
        "insert into TAETIGKE (TANUMM, TATART, TAMONT, TAONLINEZEIT) values ('A', 'P', 1, 1);\n"
        "insert into TAETIGKE (TANUMM, TATART, TAMONT, TAONLINEZEIT) values ('B', 'P', 0, 1);\n");
    const char* sql =
        "select TANUMM, TAMONT, TAONLINEZEIT, cast(TAMONT as integer) as C "
        "from TAETIGKE order by TANUMM";
    // With booleanDomains only TAMONT becomes a boolean reading True or False; TAONLINEZEIT,
    // though it holds 1, and the cast C stay numbers.
    Query mapped(connection, sql, QueryOptions{.booleanDomains = true});
    mapped.open();
    EXPECT_TRUE(mapped.field("TAMONT").isBoolean());
    EXPECT_TRUE(mapped.field("TAMONT").asBoolean());
    EXPECT_EQ(mapped.field("TAMONT").asString(), "True");
    EXPECT_FALSE(mapped.field("TAONLINEZEIT").isBoolean());
    EXPECT_EQ(mapped.field("TAONLINEZEIT").asString(), "1");
    EXPECT_FALSE(mapped.field("C").isBoolean());
    mapped.next();
    EXPECT_EQ(mapped.field("TAMONT").asString(), "False");
    // A mapped false still reads as the integer 0.
    EXPECT_EQ(mapped.field("TAMONT").asInteger(), 0);

    // Without the option the same column is a plain number.
    Query plain(connection, sql);
    plain.open();
    EXPECT_FALSE(plain.field("TAMONT").isBoolean());
    EXPECT_EQ(plain.field("TAMONT").asString(), "1");
}

TEST_F(FbQueryTest, EmptyStringBindsAsNullWhenAsked) {
    // Only the query with emptyStringAsNull turns '' into NULL; the other query stores an empty
    // string.
    Query ins(connection, "insert into PFADE (ID, PFAD) values (:ID, :PFAD)",
              QueryOptions{.emptyStringAsNull = true});
    ins.setInteger("ID", 1);
    ins.setString("PFAD", "");
    ins.execute();
    Query keep(connection, "insert into PFADE (ID, PFAD) values (:ID, :PFAD)");
    keep.setInteger("ID", 2);
    keep.setString("PFAD", "");
    keep.execute();
    EXPECT_EQ(db.rows("select PFAD from PFADE order by ID"), (Rows{{"<NULL>"}, {""}}));
}

TEST_F(FbQueryTest, ErrorsNameTheTableAndFirebirdsReason) {
    struct Case {
        const char* sql;
        const char* expected;
    };
    const Case cases[] = {
        {"select * from ZEITDATX", "Table unknown; ZEITDATX"},
        {"select NOCOL from ZEITDAT", "Column unknown; NOCOL"},
        {"insert into TABZL (ZLKENNZ, ZLEINHEIT) values ('TOOLONG', 'STD')",
         "string right truncation"},
    };
    for (const auto& c : cases) {
        Query q(connection, c.sql);
        try {
            q.execute();
            ADD_FAILURE() << c.sql;
        } catch (const EFirebirdError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
            // Messages stay on one line and end with the table in parentheses, after Firebird's
            // own reason.
            EXPECT_TRUE(message.ends_with(")")) << message;
            EXPECT_NE(message.find("(Tabelle "), std::string::npos) << message;
            EXPECT_NE(e.sqlCode(), 0);
            EXPECT_NE(e.gdsCode(), 0);
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
    // The same check with the value in a parameter instead of a literal must still name the table.
    Query tooLong(connection, "insert into TABZL (ZLKENNZ, ZLEINHEIT) values (:K, 'STD')");
    tooLong.setString("K", "ABCD");
    try {
        tooLong.execute();
        ADD_FAILURE();
    } catch (const EFirebirdError& e) {
        EXPECT_NE(std::string(e.what()).find("(Tabelle TABZL)"), std::string::npos) << e.what();
    }
}

TEST_F(FbQueryTest, StatementsFailWhileNotConnected) {
    Query q(connection, "select * from MITARBEI");
    connection.disconnect();
    try {
        // While disconnected, the layer throws its own EDatabaseError, not EFirebirdError, and
        // still names the table.
        q.open();
        ADD_FAILURE();
    } catch (const EFirebirdError&) {
        ADD_FAILURE() << "expected the layer's own error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Keine Verbindung zur Datenbank (Tabelle MITARBEI)");
    }
    EXPECT_THROW(q.execute(), EDatabaseError);
}

TEST_F(FbQueryTest, PreparedOnceAcrossExecutionsAndAgainAfterReconnect) {
    // Counts this attachment's statements whose text contains PFADE; the split literal keeps this
    // query from counting itself.
    const char* count =
        "select count(*) from MON$STATEMENTS where MON$ATTACHMENT_ID = "
        "CURRENT_CONNECTION and MON$SQL_TEXT containing 'PF' || 'ADE'";
    Query ins(connection, "insert into PFADE (ID, PFAD) values (:ID, :PFAD)");
    for (int i = 0; i < 3; ++i) {
        ins.setInteger("ID", i);
        ins.setString("PFAD", std::string(static_cast<std::size_t>(i) * 50, 'x'));
        ins.execute();
    }
    Query mon(connection, count);
    mon.open();
    // Three executions left one prepared statement, so the insert was prepared once.
    EXPECT_EQ(mon.field(std::size_t{0}).asInteger(), 1);
    mon.close();

    connection.disconnect();
    // After reconnecting, the insert is prepared afresh on the new attachment, and there is still
    // just one.
    connection.connect();
    ins.setInteger("ID", 10);
    ins.execute();
    mon.open();
    EXPECT_EQ(mon.field(std::size_t{0}).asInteger(), 1);
    EXPECT_EQ(db.value("select count(*) from PFADE"), "4");
}

// Failed connects keep Firebird's text, including the database path or the host, and leave the
// connection closed.
TEST(FbConnection, ConnectErrorsCarryFirebirdsText) {
    Connection missing;
    missing.setDatabase("/nonexistent/dir/none.fdb");
    missing.setEngine(Engine::Embedded);
    missing.setUserName("SYSDBA");
    try {
        missing.connect();
        ADD_FAILURE();
    } catch (const EFirebirdError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/none.fdb"), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(missing.connected());

    Connection server;
    server.setDatabase("/db/none.fdb");
    server.setServer("127.0.0.1");
    server.setPort("1");
    server.setUserName("HOLVIK");
    server.setPassword("x");
    // Without setEngine this connection reports Server.
    EXPECT_EQ(server.engine(), Engine::Server);
    try {
        server.connect();
        ADD_FAILURE();
    } catch (const EFirebirdError& e) {
        EXPECT_NE(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();
    }
    // Without a host the server client never opens the file in-process.
    server.setServer("");
    server.setPort("1");
    try {
        server.connect();
        ADD_FAILURE();
    } catch (const EFirebirdError& e) {
        EXPECT_EQ(std::string(e.what()).find("/db/none.fdb"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace zs::fb
