/*
 * Tests the Windows side of the platform layer against the real operating system: registry
 * integers under a key of the test's own, UTF-8 paths with non-ASCII letters through the file
 * system and the INI reader, the run lock, the executable path, UTF-16 environment values,
 * code-page conversion, and the error when the Firebird client library cannot be loaded. Names of
 * keys and directories carry the process id, so parallel test processes never share them. The lock
 * test points ZEITSYNC_LOCK_DIR at its own directory and reloads Settings, then clears the
 * variable and reloads again, so later tests see the setting as before.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files/FileSystem.h"
#include "platform/files/RunLock.h"
#include "platform/firebird/FbConnection.h"
#include "platform/run/Environment.h"
#include "platform/run/Errors.h"
#include "platform/run/Registry.h"
#include "platform/run/Settings.h"
#include "platform/text/IniFile.h"
#include "platform/text/TextCodec.h"

namespace zs {
namespace {

// A key of its own under HKEY_CURRENT_USER (tests run in parallel), removed with the fixture.
class WindowsRegistry : public ::testing::Test {
  protected:
    // RegDeleteTreeW removes `root` with every subkey and value below it, including the Orvex key
    // that `key` names; `root` and `key` must keep the same prefix and process id, or the tree
    // left behind is not the one written to.
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str()); }
    const std::wstring root = L"Software\\ZeitsyncTest" + std::to_wstring(GetCurrentProcessId());
    // The trailing backslash lets a value name follow directly; the error test expects exactly
    // "HKEY_CURRENT_USER\" + key + value name.
    const std::string key =
        "Software\\ZeitsyncTest" + std::to_string(GetCurrentProcessId()) + "\\Orvex\\";
};

TEST_F(WindowsRegistry, DwordValueRoundTripsAndMissingKeyGivesNothing) {
    // Nothing has created the Orvex key yet, so this shows that a missing key gives an empty
    // result and no exception.
    EXPECT_FALSE(Registry::ReadInteger(key, "ConnectionNr").has_value());
    // A negative number must survive the write and the read back, so the DWORD comes back as a
    // signed value.
    Registry::WriteInteger(key, "ConnectionNr", -7);
    EXPECT_EQ(Registry::ReadInteger(key, "ConnectionNr"), -7);
    Registry::WriteInteger(key, "ConnectionNr", 12);
    EXPECT_EQ(Registry::ReadInteger(key, "ConnectionNr"), 12);
    EXPECT_FALSE(Registry::ReadInteger(key, "Other").has_value());
}

TEST_F(WindowsRegistry, ValueOfAnotherTypeFailsNamingTheValue) {
    HKEY raw = nullptr;
    // The value is written with the Win32 API directly, past Registry, so it can have a type
    // Registry would not write.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (root + L"\\Orvex").c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &raw, nullptr),
              ERROR_SUCCESS);
    const wchar_t text[] = L"12";
    // `sizeof text` is 3 wchar_t, 6 bytes, so the size counts the terminating NUL of the REG_SZ
    // data.
    RegSetValueExW(raw, L"ConnectionNr", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   sizeof text);
    RegCloseKey(raw);
    try {
        Registry::ReadInteger(key, "ConnectionNr");
        FAIL() << "a text value was read as an integer";
    } catch (const ERegistryError& e) {
        EXPECT_NE(std::string(e.what()).find("HKEY_CURRENT_USER\\" + key + "ConnectionNr"),
                  std::string::npos)
            << e.what();
    }
}

TEST(WindowsPaths, NonAsciiNamesReachTheSystemIntact) {
    const std::string dir = Utf8FromPath(std::filesystem::temp_directory_path()) +
                            "\\zeitsync-Prüfung-Ω-" + std::to_string(GetCurrentProcessId());
    std::filesystem::create_directories(PathFromUtf8(dir));
    EXPECT_TRUE(DirectoryExists(dir));
    {
        // Binary mode keeps the "\r\n" line ends byte for byte.
        std::ofstream out(PathFromUtf8(dir + "\\firmen.ini"), std::ios::binary);
        out << "[Connection1]\r\nText=Müller GmbH\r\n";
    }
    IniFile ini(dir + "\\firmen.ini");
    // Section and key are asked for in upper case while the file writes "Connection1" and "Text",
    // so the lookup must ignore case.
    EXPECT_EQ(ini.ReadString("CONNECTION1", "TEXT", ""), "Müller GmbH");
    std::filesystem::remove_all(PathFromUtf8(dir));
    EXPECT_FALSE(DirectoryExists(dir));
}

// The lock is held per open file: a second attempt, even from the same process, is refused
// until the holder lets go; the directory name carries non-ASCII letters to the OS edge.
TEST(WindowsRunLock, OneHolderPerIdentityUntilItIsReleased) {
    const std::string dir = Utf8FromPath(std::filesystem::temp_directory_path()) +
                            "\\zeitsync-Sperre-Ä-" + std::to_string(GetCurrentProcessId());
    std::filesystem::create_directories(PathFromUtf8(dir));
    // Settings::Load is called after each change of the variable, so the change reaches the lock.
    SetEnvironmentVariableW(L"ZEITSYNC_LOCK_DIR", PathFromUtf8(dir).c_str());
    Settings::Load();
    {
        const auto first = RunLock::TryAcquire("EMBEDDED:C:\\Daten\\eins.fdb");
        ASSERT_TRUE(first.has_value());
        // The same identity is refused even within the process that holds it.
        EXPECT_FALSE(RunLock::TryAcquire("EMBEDDED:C:\\Daten\\eins.fdb").has_value());
        // The lock this call returns is a temporary and is let go at the end of the statement; a
        // different identity is not blocked by `first`.
        EXPECT_TRUE(RunLock::TryAcquire("EMBEDDED:C:\\Daten\\zwei.fdb").has_value());
    }
    // `first` went out of scope at the closing brace, which freed the identity again.
    EXPECT_TRUE(RunLock::TryAcquire("EMBEDDED:C:\\Daten\\eins.fdb").has_value());
    SetEnvironmentVariableW(L"ZEITSYNC_LOCK_DIR", nullptr);
    Settings::Load();
    std::filesystem::remove_all(PathFromUtf8(dir));
}

TEST(WindowsPaths, ExecutablePathIsTheRunningProgram) {
    const std::string path = ExecutablePath();
    // Comparing in upper case lets the file name differ in case from the one expected.
    EXPECT_TRUE(AsciiUpperCase(path).ends_with("TEST_PLATFORM_WIN.EXE")) << path;
    EXPECT_TRUE(std::filesystem::is_regular_file(PathFromUtf8(path)));
}

TEST(WindowsEnvironment, ValuesInUtf16ReachTheProgramAsUtf8) {
    SetEnvironmentVariableW(L"ZEITSYNC_TEST_VALUE", L"Gr\u00FC\u00DFe \u20AC");
    EXPECT_EQ(GetEnv("ZEITSYNC_TEST_VALUE"), "Grüße €");
    SetEnvironmentVariableW(L"ZEITSYNC_TEST_VALUE", nullptr);
    // A removed variable gives std::nullopt, not an empty string.
    EXPECT_EQ(GetEnv("ZEITSYNC_TEST_VALUE"), std::nullopt);
}

TEST(WindowsCodec, CodePagesOfTheSystem) {
    std::string text;
    ASSERT_TRUE(DecodeToUtf8("\xA1\xB3", "iso-8859-2", text));
    EXPECT_EQ(text, "Ął");
    // The last character has no place in this code page and comes out as '?'.
    EXPECT_EQ(EncodeFromUtf8("Ął€", "iso-8859-2"), "\xA1\xB3?");
    // The literal is split because a following "e" would be read as part of the \xE1 hex escape.
    EXPECT_EQ(EncodeFromUtf8("Grüße", "cp850"),
              "Gr\x81\xE1"
              "e");
    // An unknown charset name makes the call return false; it does not throw.
    EXPECT_FALSE(DecodeToUtf8("x", "no-such-charset", text));
    // Character by character, as on Linux: ß has no single upper-case letter and stays.
    EXPECT_EQ(UpperCase("straße ä ω"), "STRAßE Ä Ω");
}

TEST(WindowsFirebirdClient, MissingDllIsNamedInTheError) {
    // Where the library can be loaded the error cannot be produced, so the test skips.
    if (LoadLibraryW(L"fbclient.dll") != nullptr)
        GTEST_SKIP() << "fbclient.dll is installed here";
    try {
        fb::Connection connection;
        connection.setDatabase("C:\\daten\\firma.fdb");
        // connect() is the step that must fail, with an EDatabaseError naming the DLL.
        connection.connect();
        FAIL() << "connected without a client library";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("fbclient.dll"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace zs
