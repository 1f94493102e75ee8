#include "platform/text/IniFile.h"

#include <gtest/gtest.h>

#include "support/Process.h"

namespace zs {
namespace {

TEST(IniFile, NamesIgnoreCaseAndValuesKeepSemicolons) {
    test::TempDir dir;
    test::WriteFile(dir.file("firmen.ini"),
                    "\xEF\xBB\xBF; comment\r\n[Connection1]\r\nDataBase = /data/firm one.fdb \r\n"
                    "Text=Meier; Söhne\r\nServer=\r\n[CONNECTION2]\nPort=3051\n");
    const IniFile ini(dir.file("firmen.ini"));
    EXPECT_EQ(ini.ReadString("CONNECTION1", "database", "-"), "/data/firm one.fdb");
    EXPECT_EQ(ini.ReadString("connection1", "TEXT", "-"), "Meier; Söhne");
    EXPECT_EQ(ini.ReadString("CONNECTION1", "Server", "-"), "");
    EXPECT_EQ(ini.ReadString("CONNECTION1", "Port", "3050"), "3050");
    EXPECT_EQ(ini.ReadString("CONNECTION2", "port", "3050"), "3051");
    EXPECT_EQ(ini.ReadString("CONNECTION3", "Port", "3050"), "3050");
    EXPECT_EQ(IniFile(dir.file("missing.ini")).ReadString("A", "B", "d"), "d");
}

}  // namespace
}  // namespace zs
