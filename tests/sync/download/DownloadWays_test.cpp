// The download stores records two ways: plain records in batches of one statement run (a
// small block for a few rows, a large one for more), and the others by statements of their
// own. Generated deliveries written both ways into two
// databases must leave every stored value, every element kept aside and every report the same.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbTransaction.h"
#include "support/GeneratedDeliveries.h"
#include "support/TestDatabase.h"
#include "sync/download/DownloadReply.h"
#include "sync/download/Quarantine.h"
#include "sync/download/WrittenKeys.h"
#include "sync/download/ZeitDatWriter.h"

namespace zs {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// What one delivery left besides the database: the reports and the elements kept aside.
Rows Outcome(const TimeRecordsWritten& zeiten, const StartStatesWritten& starts,
             const Quarantine& quarantine) {
    Rows out{{"imported", std::to_string(zeiten.imported)},
             {"applied", std::to_string(starts.applied)}};
    for (const Refusal& r : zeiten.refusals)
        out.push_back({"refusal", r.record + ": " + r.reason});
    for (const std::string& r : zeiten.replaced)
        out.push_back({"replaced", r});
    for (const auto* aside : {&zeiten.setAside, &starts.setAside})
        for (const SetAside& a : *aside)
            out.push_back({"setAside", a.where, a.message, a.rule});
    for (const Quarantine::Entry& e : quarantine.entries())
        out.push_back({"kept", e.id, e.where, e.reason, e.element, e.retry ? "retry" : "replaced"});
    return out;
}

// Writes each delivery of `deliveries` into `db` in a unit of work of its own, as a run does.
std::vector<Rows> WriteAll(const test::TestDatabase& db, const std::vector<std::string>& deliveries,
                           bool oneByOne) {
    fb::Connection connection;
    db.configure(connection);
    const fb::Connection::Scope connected(connection);
    ZeitDatWriter writer(connection);
    writer.WriteOneByOne(oneByOne);
    std::vector<Rows> outcomes;
    for (const std::string& text : deliveries) {
        const DownloadReply reply = DownloadReply::Read(text);
        Quarantine quarantine(17);
        WrittenKeys keys;
        fb::Transaction work(connection);
        try {
            const TimeRecordsWritten zeiten =
                writer.WriteTimeRecords(reply.zeiten, text, quarantine, keys);
            const StartStatesWritten starts =
                writer.WriteStartStates(reply.mitzeiten, text, quarantine);
            work.commit();
            outcomes.push_back(Outcome(zeiten, starts, quarantine));
        } catch (const Error& e) {
            outcomes.push_back({{"failed", e.typeName(), e.what()}});
        }
    }
    return outcomes;
}

TEST(DownloadWays, BatchesStoreAndReportExactlyWhatRecordByRecordDoes) {
    const struct {
        std::uint32_t seed;
        std::size_t size;
    } cases[] = {{5, 3}, {1, 10}, {2, 150}, {3, 400}, {4, 900}};
    for (const auto& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + ", " + std::to_string(c.size) + " spans");
        const test::GeneratedDeliveries generated(c.seed);
        // A second delivery brings some spans of the first again with other values.
        const std::vector<std::string> deliveries = {generated.DownloadReply(c.size, 0),
                                                     generated.DownloadReply(c.size, 1)};
        const test::TestDatabase batched;
        const test::TestDatabase plain;
        for (const auto* db : {&batched, &plain})
            db->exec(generated.WorkshopSql());

        const std::vector<Rows> fast = WriteAll(batched, deliveries, false);
        const std::vector<Rows> slow = WriteAll(plain, deliveries, true);
        ASSERT_EQ(fast.size(), slow.size());
        for (std::size_t i = 0; i < fast.size(); ++i) {
            SCOPED_TRACE("delivery " + std::to_string(i));
            ASSERT_NE(fast[i][0][0], "failed") << fast[i][0][2];
            EXPECT_EQ(fast[i], slow[i]);
        }
        EXPECT_EQ(test::GeneratedDeliveries::StoredRows(batched),
                  test::GeneratedDeliveries::StoredRows(plain));
    }
}

}  // namespace
}  // namespace zs
