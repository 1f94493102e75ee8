#include "platform/run/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/run/Errors.h"
#include "support/Process.h"

namespace zs {
namespace {

class RegistryStandIn : public ::testing::Test {
  protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
    test::TempDir dir;
    const char* key = "Software\\Holvik\\Orvex\\";
};

TEST_F(RegistryStandIn, KeyIsADirectoryAndValueAFile) {
    EXPECT_FALSE(Registry::ReadInteger(key, "ConnectionNr").has_value());
    Registry::WriteInteger(key, "ConnectionNr", -7);
    EXPECT_EQ(Registry::ValuePath(key, "ConnectionNr"), dir.path() + "/Holvik/Orvex/ConnectionNr");
    EXPECT_EQ(Registry::ReadInteger(key, "ConnectionNr"), -7);
    test::WriteFile(dir.path() + "/Holvik/Orvex/ConnectionNr", "  12 \n");
    EXPECT_EQ(Registry::ReadInteger(key, "ConnectionNr"), 12);
}

TEST_F(RegistryStandIn, ContentThatIsNoIntegerFailsNamingTheFile) {
    Registry::WriteInteger(key, "ConnectionNr", 1);
    for (const char* bad : {"", "zwei", "3.5", "4294967296", "+-17"}) {
        test::WriteFile(dir.path() + "/Holvik/Orvex/ConnectionNr", bad);
        try {
            Registry::ReadInteger(key, "ConnectionNr");
            ADD_FAILURE() << "no error for '" << bad << "'";
        } catch (const ERegistryError& e) {
            EXPECT_NE(std::string(e.what()).find("Holvik/Orvex/ConnectionNr"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace zs
