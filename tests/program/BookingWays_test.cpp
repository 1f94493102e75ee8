// The transfer run books a record in one statement where it can, and statement by statement
// where it cannot (or the dry run watches). Generated deliveries, stored by the real program's
// download into two databases alike, are booked one way in the one and the other way in the
// other: every stored column, mark, count and log line must come out the same.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/firebird/FbConnection.h"
#include "support/GeneratedDeliveries.h"
#include "support/InstalledProgram.h"
#include "support/StandinService.h"
#include "support/TestDatabase.h"
#include "sync/RunCounts.h"
#include "sync/transfer/TransferRun.h"

namespace zs {
namespace {

using Tables = std::vector<std::vector<std::vector<std::string>>>;

// What a transfer run left besides the tables.
struct Booking {
    std::vector<std::string> log;
    std::vector<std::size_t> counts;  ///< booked, then refused by code 1 to 5
    std::string error;                ///< what ended the run; empty when it ended well
    bool operator==(const Booking&) const = default;
};

void PrintTo(const Booking& b, std::ostream* os) {
    for (const auto& line : b.log)
        *os << "\n  " << line;
    *os << "\n  counts:";
    for (const auto n : b.counts)
        *os << " " << n;
    *os << "\n  error: " << b.error;
}

Booking Transfer(const test::TestDatabase& db, bool statementByStatement) {
    Booking b;
    // The end line starts with the time it was written.
    const TLogString log = [&b](const std::string& line) {
        const auto end = line.find("  Ende ");
        b.log.push_back(end == std::string::npos ? line : line.substr(end));
    };
    RunCounts counts;
    fb::Connection connection;
    db.configure(connection);
    TransferRun run(connection, log, counts);
    run.SetStatementByStatement(statementByStatement);
    try {
        const fb::Connection::Scope connected(connection);
        run.DoZeitdatUeberleiten();
    } catch (const std::exception& e) {
        b.error = e.what();
    }
    b.counts.push_back(counts.recordsBooked);
    for (std::size_t code = 1; code < RunCounts::kResultCodes; ++code)
        b.counts.push_back(counts.refusedByCode[code]);
    return b;
}

// Stores a delivery with the real program's download (no transfer run).
void Download(const test::TestDatabase& db, const std::string& reply) {
    const test::StandinService service(test::StandinOptions{.scenario = reply});
    const test::InstalledProgram program;
    program.WriteFirmenIni(db.firmenIni());
    auto env = service.clientEnvironment();
    env["LC_ALL"] = "C";
    const auto r = program.Run({"-g", "-v", "-fid", "17", "-pw", "geheim"}, env);
    ASSERT_NE(r.output.find("Zeitensätze importiert"), std::string::npos) << r.output << r.errors;
}

// What the deliveries held and the bookings met, summed over the cases, so that a generator that
// no longer makes some kind shows.
struct Seen {
    int dayZero = 0;
    int lastDays = 0;
    std::vector<std::size_t> counts = std::vector<std::size_t>(RunCounts::kResultCodes, 0);
};

// Two deliveries of `size` spans from `seed`, each stored alike into both databases and booked
// the one way in `oneStatement` and the other in `byStatement`.
void CompareWays(const test::TestDatabase& oneStatement, const test::TestDatabase& byStatement,
                 std::uint32_t seed, std::size_t size, Seen& seen) {
    const test::GeneratedDeliveries deliveries(seed);
    oneStatement.exec(deliveries.WorkshopSql());
    byStatement.exec(deliveries.WorkshopSql());
    for (int delivery = 0; delivery < 2; ++delivery) {
        SCOPED_TRACE("delivery " + std::to_string(delivery));
        const std::string reply = deliveries.DownloadReply(size, delivery);
        Download(oneStatement, reply);
        Download(byStatement, reply);
        const Tables stored = test::GeneratedDeliveries::StoredRows(oneStatement);
        ASSERT_EQ(test::GeneratedDeliveries::StoredRows(byStatement), stored)
            << "the two databases differ before the booking";
        seen.dayZero +=
            std::stoi(oneStatement.value("select count(*) from ZEITDAT where DATUM = "
                                         "'1899-12-30' and FEHLER is NULL"));
        seen.lastDays +=
            std::stoi(oneStatement.value("select count(*) from ZEITDAT where DATUM >= "
                                         "'9999-12-01' and FEHLER is NULL"));

        const Booking fast = Transfer(oneStatement, false);
        const Booking slow = Transfer(byStatement, true);
        EXPECT_EQ(fast, slow);
        EXPECT_EQ(test::GeneratedDeliveries::StoredRows(oneStatement),
                  test::GeneratedDeliveries::StoredRows(byStatement));
        for (std::size_t i = 0; i < fast.counts.size(); ++i)
            seen.counts[i] += fast.counts[i];
    }
}

// Seeds and sizes: a few spans, where every record is met alone, up to a few hundred, where the
// read-ahead of shifts and the day lists of many records meet.
TEST(BookingWays, OneStatementAndStatementByStatementBookAlike) {
    const struct {
        std::uint32_t seed;
        std::size_t size;
    } cases[] = {{1, 12}, {2, 40}, {3, 90}, {4, 160}, {5, 300}};
    Seen seen;
    for (const auto& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + ", " + std::to_string(c.size) + " spans");
        const test::TestDatabase oneStatement;
        const test::TestDatabase byStatement;
        CompareWays(oneStatement, byStatement, c.seed, c.size, seen);
    }
    EXPECT_GT(seen.dayZero, 0);
    EXPECT_GT(seen.lastDays, 0);
    EXPECT_GT(seen.counts[0], 0u) << "nothing booked";
    for (const std::size_t code : {1, 2, 3, 5})
        EXPECT_GT(seen.counts[code], 0u) << "no refusal ZEIT(" << code << ")";
}

// The same on the private server, where the statements go over the wire.
TEST(BookingWays, OneStatementAndStatementByStatementBookAlikeOnAServer) {
    const auto oneStatement = test::TestDatabase::OnTestServer();
    const auto byStatement = test::TestDatabase::OnTestServer();
    if (!oneStatement || !byStatement)
        GTEST_SKIP()
            << "no local Firebird server (tools/firebird-server.sh, ZEITSYNC_TEST_SERVER_DB)";
    Seen seen;
    CompareWays(*oneStatement, *byStatement, 6, 120, seen);
    EXPECT_GT(seen.counts[0], 0u) << "nothing booked";
}

}  // namespace
}  // namespace zs
