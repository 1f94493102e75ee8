/*
 * Checks the test-database helper: each TestDatabase is its own file holding the schema with no
 * rows, so rows written into one never show in another. Once a Connection has written a change and
 * detached, a separate isql-fb process can open the same file and read that change.
 */
#include <gtest/gtest.h>

#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbQuery.h"
#include "support/Process.h"
#include "support/TestDatabase.h"

namespace zs::test {
namespace {

TEST(TestDatabase, EachTestGetsAFreshCopyOfTheSchema) {
    TestDatabase first;
    first.exec("insert into TABZL (ZLKENNZ, ZLEINHEIT) values ('W', 'STD');\n");
    TestDatabase second;
    EXPECT_NE(first.path(), second.path());
    EXPECT_EQ(first.value("select count(*) from TABZL"), "1");
    EXPECT_EQ(second.value("select count(*) from TABZL"), "0");
    EXPECT_EQ(second.value("select count(*) from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0"), "11");
    EXPECT_EQ(second.value("select RDB$CHARACTER_SET_NAME from RDB$DATABASE"), "ISO8859_1");
}

TEST(TestDatabase, AnotherProcessCanOpenTheFileOnceTheProgramHasDetached) {
    TestDatabase db;
    db.exec("insert into PFADE (ID, PFAD) values (7, 'C:\\Daten');\n");
    {
        fb::Connection connection;
        db.configure(connection);
        connection.connect();
        fb::Query(connection, "update PFADE set PFAD = 'D:\\Daten'").execute();
        // The attachment ends before isql-fb starts, so the external process finds the file free
        // and the update committed.
        connection.disconnect();
    }
    TempDir dir;
    WriteFile(dir.file("q.sql"), "select PFAD from PFADE;\n");
    const auto query = RunProcess("/usr/bin/isql-fb",
                                  {"-q", "-user", "SYSDBA", "-i", dir.file("q.sql"), db.path()});
    EXPECT_EQ(query.exitCode, 0) << query.errors;
    EXPECT_NE(query.output.find("D:\\Daten"), std::string::npos) << query.output << query.errors;
}

}  // namespace
}  // namespace zs::test
