#include "platform/firebird/FbConnectFailure.h"

#include <gtest/gtest.h>

#include <ibase.h>

#include <chrono>

#include "platform/firebird/FbConnection.h"
#include "platform/run/Errors.h"
#include "support/TestDatabase.h"

namespace zs::fb {
namespace {

using Kind = ConnectFailure::Kind;
using namespace std::chrono_literals;

EFirebirdError Gds(long code) {
    return EFirebirdError("Meldung", -902, code);
}

TEST(FbConnectFailure, TheErrorAndTheFileTellTheCause) {
    const test::TestDatabase db;
    Connection embedded;
    embedded.setEngine(Engine::Embedded);
    embedded.setDatabase(db.path());
    EXPECT_EQ(ConnectFailure::Of(embedded, Gds(isc_login), 0s).kind, Kind::LoginRefused);
    EXPECT_EQ(ConnectFailure::Of(embedded, Gds(isc_lock_dir_access), 0s).kind, Kind::LockDirectory);
    EXPECT_EQ(ConnectFailure::Of(embedded, Gds(isc_io_error), 0s).kind, Kind::Unknown);

    // A file the account cannot reach decides before the code does.
    embedded.setDatabase(db.path() + ".fehlt");
    const ConnectFailure missing = ConnectFailure::Of(embedded, Gds(isc_lock_dir_access), 0s);
    EXPECT_EQ(missing.kind, Kind::FileUnreachable);
    EXPECT_EQ(missing.obstacle.kind, ReadWriteObstacle::Kind::Missing);

    // A server that let the whole time-out pass did not answer; the file is not looked at.
    Connection server;
    server.setConnectTimeout(3);
    server.setDatabase("/fehlt.fdb");
    EXPECT_EQ(ConnectFailure::Of(server, Gds(isc_network_error), 3s).kind, Kind::NoAnswer);
    EXPECT_EQ(ConnectFailure::Of(server, Gds(isc_network_error), 1s).kind, Kind::Unknown);
}

}  // namespace
}  // namespace zs::fb
