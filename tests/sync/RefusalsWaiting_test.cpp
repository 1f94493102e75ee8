/*
 * Fills ZEITDAT with ten rows whose FEHLER holds marks, near misses and other texts, then counts
 * the marks over one connection and renders the counts as text.
 */
#include "sync/RefusalsWaiting.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/firebird/FbConnection.h"
#include "support/TestDatabase.h"

namespace zs {
namespace {

// FEHLER holds the suite's own texts too: only the exact marks are counted, each by its code.
TEST(RefusalsWaiting, CountsOnlyTheExactMarksByTheirCode) {
    const test::TestDatabase db;
    const char* fehler[] = {"'ZEIT(2)'",     "'ZEIT(2)'", "'ZEIT(5)'", "'ZEIT(0)'", "'ZEIT(12)'",
                            "'ZEIT(3) alt'", "'ZEIT('",   "NULL",      "'Fehler'",  "'zeit(1)'"};
    // ANFANG rises from 0, giving each row its own start.
    int anfang = 0;
    for (const char* text : fehler)
        db.exec(
            "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, FEHLER) VALUES ('E1', "
            "'2026-12-07', " +
            std::to_string(anfang++) + ", 23, 'WART', " + text + ");\n");
    fb::Connection connection;
    db.configure(connection);
    const fb::Connection::Scope connected(connection);
    const RunCounts::ByCode byCode = CountRefusalsWaiting(connection);
    // Only ZEIT(2) twice and ZEIT(5) once count; ZEIT(0), ZEIT(12), a suffix, lower case and NULL
    // do not.
    EXPECT_EQ(byCode, (RunCounts::ByCode{0, 0, 2, 0, 0, 1}));
    EXPECT_EQ(RefusalsText(byCode), "ZEIT(2) 2, ZEIT(5) 1");
    EXPECT_EQ(RefusalsText(RunCounts::ByCode{}), "");
}

}  // namespace
}  // namespace zs
