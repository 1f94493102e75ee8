// zeitsync.exe under wine, as a Windows install without the Firebird client runs it: the log
// file, the check that goes on to the service, and the file properties.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/files/FileSystem.h"
#include "platform/text/win/WideText.h"
#include "support/win/ChildProcess.h"
#include "support/win/RunningStandin.h"
#include "support/win/ScratchDirectory.h"

namespace zs {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// zeitsync.exe is built beside the test programs.
std::string BuiltExecutable() {
    return Utf8FromPath(PathFromUtf8(ExecutablePath()).parent_path() / "zeitsync.exe");
}

// Console output is in the console's code page; the tests compare UTF-8.
std::string FromConsole(const std::string& bytes) {
    UINT cp = GetConsoleOutputCP();
    if (cp == 0)
        cp = GetOEMCP();
    const int n =
        MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
    return win::Narrow(wide);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    EXPECT_EQ(start, text.size()) << "not every line ends with CR LF: " << text;
    return lines;
}

// zeitsync.exe copied into a directory of its own with a firmen.ini for an embedded database;
// wine has no fbclient.dll.
class WindowsInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::copy_file(PathFromUtf8(BuiltExecutable()), PathFromUtf8(exe_));
        test::WriteBytes(dir_.file("firmen.ini"),
                         "[CONNECTION1]\r\nServer=EMBEDDED\r\nDataBase=C:\\Daten\\firma.fdb\r\n");
    }

    // Runs the installed zeitsync.exe, or `program` (found on the PATH), in the install's
    // directory, pointed at the stand-in.
    test::ChildResult Run(const std::vector<std::string>& args,
                          std::map<std::string, std::string> env = {},
                          const std::string& program = {}) const {
        env.emplace("ZEITSYNC_SERVICE_URL", service_.baseUrl());
        env.emplace("ZEITSYNC_CA_FILE", service_.caFile());
        env.emplace("ZEITSYNC_LOCK_DIR", dir_.path());
        auto r = test::RunChild(program.empty() ? exe_ : program, args, env, dir_.path());
        r.output = FromConsole(r.output);
        return r;
    }

    test::ScratchDirectory dir_;
    std::string exe_ = dir_.file("zeitsync.exe");
    test::RunningStandin service_;
};

TEST_F(WindowsInstall, LogFileTakesTheErrorLineOfARunWithoutTheClient) {
    const std::string log = dir_.file("X.log");
    test::WriteBytes(log, "frühere Zeile\r\n");

    auto r = Run({"--log", "X.log", "-fid", "1", "-pw", "x"});
    EXPECT_EQ(r.exitCode, 3u);
    const auto console = Lines(r.output);
    ASSERT_EQ(console.size(), 1u) << r.output;
    EXPECT_THAT(console[0], StartsWith("EDatabaseError: Die Firebird-Client-Bibliothek "
                                       "fbclient.dll konnte nicht geladen werden"));
    const auto logged = Lines(test::ReadBytes(log));
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0], "frühere Zeile");
    EXPECT_THAT(logged[1], EndsWith("  " + console[0]));
    // The stamp is ISO, as on Linux, whatever the locale shows (12/13/2026 9:26:15 PM).
    EXPECT_THAT(logged[1], MatchesRegex("\\d\\d\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  .*"));

    // Past the limit the file moves to X.log.1, replacing the older one, before the run writes.
    test::WriteBytes(log + ".1", "ältere Datei\r\n");
    const std::string full = test::ReadBytes(log);
    r = Run({"--log", log, "-fid", "1", "-pw", "x"}, {{"ZEITSYNC_LOG_MAX_BYTES", "10"}});
    EXPECT_EQ(r.exitCode, 3u);
    EXPECT_EQ(test::ReadBytes(log + ".1"), full);
    EXPECT_THAT(Lines(test::ReadBytes(log)), ElementsAre(EndsWith("  " + console[0])));
}

TEST_F(WindowsInstall, LogFileThatCannotBeOpenedEndsTheRunFirst) {
    std::filesystem::create_directory(PathFromUtf8(dir_.file("ordner.log")));
    for (const std::string& log : {dir_.file("fehlt\\X.log"), dir_.file("ordner.log")}) {
        SCOPED_TRACE(log);
        const auto r = Run({"--log", log, "-fid", "1", "-pw", "x"});
        EXPECT_EQ(r.exitCode, 3u);
        EXPECT_THAT(r.output,
                    StartsWith("Exception: Protokolldatei " + log + " lässt sich nicht öffnen: "));
    }
}

TEST_F(WindowsInstall, CheckGoesOnPastTheMissingClientToTheService) {
    const struct {
        std::string password;
        std::string serviceLine;
    } cases[] = {
        {"geheim", "OK      Dienst " + service_.baseUrl() +
                       " direkt: Zertifikat geprüft, FirmenID 17 und Passwort angenommen, 0 "
                       "Zeitensätze warten"},
        {"falsch", "FEHLER  Dienst " + service_.baseUrl() +
                       ": Passwortfehler (Der Dienst kennt FirmenID 17 mit diesem Passwort nicht: "
                       "FirmenID mit -fid, Passwort mit -pw, ZEITSYNC_PASSWORD oder "
                       "ZEITSYNC_PASSWORD_FILE angeben)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        const auto r = Run({"-check", "-fid", "17", "-pw", c.password});
        EXPECT_EQ(r.exitCode, 3u);
        EXPECT_THAT(
            Lines(r.output),
            ElementsAre(
                "OK      firmen.ini " + dir_.file("firmen.ini") +
                    ", Abschnitt [CONNECTION1]: Datenbank C:\\Daten\\firma.fdb (eingebettet)",
                StartsWith("OK      Zustandsverzeichnis "), StartsWith("INFO    Quarantäne "),
                StartsWith("FEHLER  Datenbank C:\\Daten\\firma.fdb: EDatabaseError: Die "
                           "Firebird-Client-Bibliothek fbclient.dll"),
                StartsWith("OK      Laufsperre in "),
                "--      Tabellen und Spalten nicht geprüft: kein Firebird-Client",
                "--      Rechte nicht geprüft: kein Firebird-Client",
                "--      Einstellungen DEF_LOHN nicht geprüft: kein Firebird-Client",
                "--      abgewiesene Sätze nicht gezählt: kein Firebird-Client", c.serviceLine,
                "Exception: Die Prüfung der Einrichtung hat Fehler gefunden"));
    }
}

// A request's query carries the firm's password digest, which is all the service checks: a
// request that fails names the address without it, on the console and in the log.
TEST_F(WindowsInstall, AFailedRequestShowsNoPasswordDigest) {
    const std::string log = dir_.file("lauf.log");
    // Nothing listens on port 1: the request fails while it is sent (with the system's
    // certificates, no probe of a certificate file's server comes first).
    const auto r = Run({"-check", "-fid", "17", "-pw", "geheim", "--log", log},
                       {{"ZEITSYNC_SERVICE_URL", "https://localhost:1/zeit/"},
                        {"ZEITSYNC_CA_FILE", ""}});
    EXPECT_EQ(r.exitCode, 3u);
    EXPECT_THAT(r.output, HasSubstr("https://localhost:1/zeit/getdata4.php")) << r.output;
    const std::string logged =
        std::filesystem::exists(PathFromUtf8(log)) ? test::ReadBytes(log) : std::string();
    for (const std::string& text : {r.output, logged}) {
        EXPECT_THAT(text, ::testing::Not(HasSubstr("PWH"))) << text;
        EXPECT_THAT(text, ::testing::Not(HasSubstr("getdata4.php?"))) << text;
    }
}

// The task's run script as the zip ships it (CR LF), started as the task scheduler starts it,
// with %ProgramData% a directory of the test's own: the run logs and summarises there, also
// when the folder is missing (the script makes it; without the password file the run then
// ends with 2, and says so in the log and the summary).
TEST_F(WindowsInstall, RunScriptOfTheTaskLogsAndSummarisesIntoProgramData) {
    std::string script = test::ReadBytes(ZEITSYNC_SOURCE_DIR "\\tools\\release\\zeitsync-lauf.cmd");
    ASSERT_FALSE(script.empty());
    for (std::size_t at = 0; (at = script.find('\n', at)) != std::string::npos; at += 2)
        script.insert(at, "\r");
    test::WriteBytes(dir_.file("zeitsync-lauf.cmd"), script);

    const struct {
        const char* name;
        bool folderExists;
        unsigned exitCode;
    } cases[] = {{"folder and password file", true, 3u}, {"no folder", false, 2u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string programData =
            dir_.file(std::string("ProgramData-") + (c.folderExists ? "1" : "2"));
        const std::string data = programData + "\\zeitsync";
        std::filesystem::create_directories(PathFromUtf8(c.folderExists ? data : programData));
        if (c.folderExists)
            test::WriteBytes(data + "\\passwort.txt", "geheim\r\n");

        const auto r =
            Run({"/c", dir_.file("zeitsync-lauf.cmd")}, {{"ProgramData", programData}}, "cmd.exe");
        // Without the Firebird client a run with a password ends with 3.
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        const auto console = Lines(r.output);
        ASSERT_FALSE(console.empty()) << r.output;
        const auto logged = Lines(test::ReadBytes(data + "\\zeitsync.log"));
        ASSERT_FALSE(logged.empty());
        EXPECT_THAT(logged.back(), EndsWith("  " + console.back()));
        const std::string summary = test::ReadBytes(data + "\\summary.json");
        EXPECT_THAT(summary, HasSubstr("\"exitCode\":" + std::to_string(r.exitCode) + ","));
    }
}

// The task's runs and an administrator's lock in one place whatever their temporary
// directories: %ProgramData%\zeitsync, made by the first run. A lock held there keeps a run
// with another %TEMP% out.
TEST_F(WindowsInstall, RunsWithTheirOwnTemporaryDirectoriesLockInProgramData) {
    const std::string programData = dir_.file("ProgramData");
    const std::string lockDir = programData + "\\zeitsync";
    std::filesystem::create_directories(PathFromUtf8(programData));
    const auto account = [&](const std::string& name) {
        const std::string temp = dir_.file("temp-" + name);
        std::filesystem::create_directories(PathFromUtf8(temp));
        return std::map<std::string, std::string>{
            {"ProgramData", programData}, {"ZEITSYNC_LOCK_DIR", ""}, {"TEMP", temp}, {"TMP", temp}};
    };
    const std::vector<std::string> args{"-g", "-fid", "17", "-pw", "geheim"};
    // Without the Firebird client the task's run ends with 3, after it took its lock.
    const auto task = Run(args, account("aufgabe"));
    EXPECT_EQ(task.exitCode, 3u) << task.output;
    std::vector<std::filesystem::path> locks;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(PathFromUtf8(lockDir), ec))
        if (entry.path().extension() == ".lock")
            locks.push_back(entry.path());
    ASSERT_EQ(locks.size(), 1u) << lockDir;

    const HANDLE held = CreateFileW(locks[0].c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    OVERLAPPED first{};
    ASSERT_TRUE(
        LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first));
    const auto admin = Run(args, account("admin"));
    CloseHandle(held);
    EXPECT_EQ(admin.exitCode, 4u) << admin.output;
    EXPECT_THAT(admin.output, HasSubstr("(Sperre " + lockDir + "\\zeitsync-"));
}

// What the file properties show: read back with the API that Explorer uses.
std::string VersionString(const std::vector<char>& info, const std::string& name) {
    void* value = nullptr;
    UINT size = 0;
    const std::wstring key = L"\\StringFileInfo\\040704B0\\" + win::Widen(name);
    if (!VerQueryValueW(info.data(), key.c_str(), &value, &size) || size == 0)
        return "(fehlt)";
    return win::Narrow(std::wstring(static_cast<const wchar_t*>(value), size - 1));
}

TEST(WindowsExecutable, FilePropertiesShowTheProductAndTheVersionOfVersionSwitch) {
    const std::wstring exe = win::Widen(BuiltExecutable());
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), nullptr);
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));

    const auto r = test::RunChild(BuiltExecutable(), {"--version"});
    ASSERT_EQ(r.exitCode, 0u);
    const std::string version = VersionString(info, "ProductVersion");
    EXPECT_EQ(r.output, "zeitsync " + version + "\r\n");
    EXPECT_EQ(VersionString(info, "ProductName"), "zeitsync");
    EXPECT_EQ(VersionString(info, "FileVersion"), version);
    EXPECT_EQ(VersionString(info, "OriginalFilename"), "zeitsync.exe");

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_THAT(version, StartsWith(numbers));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
}

}  // namespace
}  // namespace zs
