#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/text/Locale.h"
#include "sync/log/MyLog.h"

namespace zs {
namespace {

TEST(ConsoleLog, LineIsTimeStampTwoBlanksAndMessageWithCrLf) {
    setenv("LC_ALL", "C", 1);
    locale::Initialize();
    const std::pair<std::string, std::string> cases[] = {
        {"Start SyncData", "  Start SyncData\r\n"},
        {"Passwortfehler\n", "  Passwortfehler\r\n"},
        // A line feed or carriage return inside is written out as text: no line can be forged.
        {"a\r\n", "  a\\r\r\n"},
        {"a\nb", "  a\\nb\r\n"},
        {"", "  \r\n"},
        {"Zeitensätze", "  Zeitensätze\r\n"},
    };
    for (const auto& [message, tail] : cases) {
        ::testing::internal::CaptureStdout();
        TMyLog::Log2Console(message);
        const std::string line = ::testing::internal::GetCapturedStdout();
        ASSERT_GE(line.size(), 19 + tail.size());
        EXPECT_EQ(line.substr(19), tail);
        EXPECT_EQ(line[4], '-');
        EXPECT_EQ(line[13], ':');
    }
}

}  // namespace
}  // namespace zs
