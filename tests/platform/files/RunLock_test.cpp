/*
 * Checks that a run lock admits one holder per identity until that holder, or the lock it was
 * moved into, is destroyed, and that lock paths start in the chosen directory.
 */
#include "platform/files/RunLock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "platform/run/Settings.h"
#include "support/Process.h"

namespace zs {
namespace {

TEST(RunLock, OneHolderPerIdentityUntilItIsReleased) {
    const test::TempDir dir;
    setenv("ZEITSYNC_LOCK_DIR", dir.path().c_str(), 1);
    Settings::Load();
    {
        auto first = RunLock::TryAcquire("EMBEDDED:/srv/eins.fdb");
        ASSERT_TRUE(first.has_value());
        EXPECT_FALSE(RunLock::TryAcquire("EMBEDDED:/srv/eins.fdb").has_value());
        EXPECT_TRUE(RunLock::TryAcquire("EMBEDDED:/srv/zwei.fdb").has_value());
        // The moved-into lock keeps the hold, so resetting the emptied optional must not free the
        // identity.
        const RunLock moved = std::move(*first);
        first.reset();
        EXPECT_FALSE(RunLock::TryAcquire("EMBEDDED:/srv/eins.fdb").has_value());
    }
    EXPECT_TRUE(RunLock::TryAcquire("EMBEDDED:/srv/eins.fdb").has_value());
    // Root locks in the machine's directory whatever it sets.
    const std::string where = geteuid() == 0 ? std::string("/run/zeitsync") : dir.path();
    EXPECT_EQ(RunLock::PathFor("x").rfind(where + "/zeitsync-", 0), 0u);
    // Clearing the variable and reloading keeps later tests from seeing this temporary directory.
    unsetenv("ZEITSYNC_LOCK_DIR");
    Settings::Load();
}

}  // namespace
}  // namespace zs
