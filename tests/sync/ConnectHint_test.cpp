/*
 * Checks ConnectHint, which turns a connection failure into a hint, against the one connection set
 * up first. Each row pairs a failure with a matcher, and the hints must take user, server, paths,
 * group and timeout from the connection or the failure.
 */
#include "sync/ConnectHint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/firebird/FbConnectFailure.h"
#include "platform/firebird/FbConnection.h"
#include "platform/run/Account.h"

namespace zs {
namespace {

using Kind = fb::ConnectFailure::Kind;
using Obstacle = ReadWriteObstacle::Kind;
using ::testing::AllOf;
using ::testing::HasSubstr;

// Each cause has a hint of its own that names what to change; none blames another cause.
TEST(ConnectHint, EachCauseNamesItsOwnFix) {
    fb::Connection c;
    c.setDatabase("/srv/daten/firma.fdb");
    c.setUserName("HOLVIK");
    c.setServer("fbhost");
    // The NoAnswer hint must quote this timeout of 7 s and the server fbhost.
    c.setConnectTimeout(7);
    // The FileClosed hint must name this running account.
    const std::string account = CurrentAccount();
    const struct {
        fb::ConnectFailure failure;
        ::testing::Matcher<std::string> hint;
    } cases[] = {
        {{Kind::LoginRefused, {}},
         AllOf(HasSubstr("\"HOLVIK\""), HasSubstr("ZEITSYNC_DB_USER"),
               HasSubstr("ZEITSYNC_DB_PASSWORD"))},
        {{Kind::FileUnreachable, {Obstacle::Missing, "/srv/daten/firma.fdb", {}}},
         HasSubstr("/srv/daten/firma.fdb gibt es nicht (DataBase in firmen.ini)")},
        {{Kind::FileUnreachable, {Obstacle::DirectoryClosed, "/srv/daten", "orvex"}},
         AllOf(HasSubstr("Verzeichnis /srv/daten auf dem Weg zur Datenbankdatei "
                         "/srv/daten/firma.fdb nicht betreten"),
               HasSubstr("(adduser " + CurrentAccountLoginName() + " orvex;"))},
        {{Kind::FileUnreachable, {Obstacle::ReadOnlyFileSystem, "/srv/daten/firma.fdb", {}}},
         AllOf(HasSubstr("nur lesbaren Dateisystem, nicht an ihren Rechten"),
               HasSubstr("/srv/daten mit ReadWritePaths="))},
        {{Kind::FileUnreachable, {Obstacle::FileClosed, "/srv/daten/firma.fdb", "orvex"}},
         AllOf(HasSubstr("Das Konto " + account), HasSubstr("oder ihre Rechte ändern"))},
        {{Kind::LockDirectory, {}}, HasSubstr("FIREBIRD_LOCK")},
        {{Kind::NoAnswer, {}},
         HasSubstr("Der Datenbankserver fbhost hat in 7 s nicht geantwortet")},
    };
    // Each row is checked on its own, so one wrong hint does not hide the others.
    for (const auto& c2 : cases)
        EXPECT_THAT(ConnectHint(c, c2.failure), c2.hint);
    // A default failure gets no hint at all.
    EXPECT_EQ(ConnectHint(c, {}), "");
    // Neither does an unreachable file whose obstacle is not given.
    EXPECT_EQ(ConnectHint(c, {Kind::FileUnreachable, {}}), "");
}

}  // namespace
}  // namespace zs
