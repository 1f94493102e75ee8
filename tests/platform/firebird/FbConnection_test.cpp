/*
 * Checks that createDatabase leaves the connection attached to a new embedded database, and that
 * it refuses a path that already holds one without connecting. Text written to the new database
 * reads back intact, and the database reports the character set ISO8859_1.
 */
#include "platform/firebird/FbConnection.h"

#include <gtest/gtest.h>

#include "platform/firebird/FbQuery.h"
#include "platform/run/Errors.h"
#include "support/Process.h"

namespace zs::fb {
namespace {

TEST(FbConnection, CreatesADatabaseButNeverOverAnExistingOne) {
    test::TempDir dir;
    const std::string path = dir.file("neu.fdb");
    Connection connection;
    connection.setDatabase(path);
    connection.setEngine(Engine::Embedded);
    connection.setUserName("SYSDBA");
    connection.createDatabase({});
    EXPECT_TRUE(connection.connected());
    Query(connection, "create table T (A varchar(10))").execute();
    Query(connection, "insert into T values ('Grüße')").execute();
    connection.disconnect();

    // The file exists now, so creation throws, and the connection, disconnected just before, stays
    // disconnected.
    EXPECT_THROW(connection.createDatabase({}), EFirebirdError);
    EXPECT_FALSE(connection.connected());
    connection.connect();
    Query read(connection, "select A, (select RDB$CHARACTER_SET_NAME from RDB$DATABASE) from T");
    read.open();
    EXPECT_EQ(read.field(std::size_t{0}).asString(), "Grüße");
    EXPECT_EQ(read.field(std::size_t{1}).asString(), "ISO8859_1");
}

}  // namespace
}  // namespace zs::fb
