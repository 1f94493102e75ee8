// The program as a scheduler runs it, with nobody watching: strict switches, configuration
// mistakes named, time-outs, stop signals, one run per database, secrets out of sight.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/InstalledProgram.h"
#include "support/Json.h"
#include "support/StandinService.h"
#include "support/TestDatabase.h"
#include "support/Workshop.h"

namespace zs {
namespace {

using test::InstalledProgram;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Env = std::map<std::string, std::string>;

std::string Joined(const std::vector<std::string>& args) {
    std::string s;
    for (const auto& a : args)
        s += "[" + a + "]";
    return s;
}

std::size_t Lines(const std::string& output) {
    std::size_t n = 0;
    for (std::size_t pos = output.find("\r\n"); pos != std::string::npos;
         pos = output.find("\r\n", pos + 2))
        ++n;
    return n;
}

// Switches that are wrong, or that ask for help, end the run before the database (there is
// no firmen.ini here) or the service (none is configured) is touched.
TEST(UnattendedSwitches, MalformedValuesAndHelpEndTheRunFirst) {
    const InstalledProgram program;
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string output;
    } cases[] = {
        {{"-fid", "17", "-pw", "x", "-fnr", "two"},
         3,
         "Exception: Parameter fnr ungültig: \"two\" ist keine ganze Zahl\r\n"},
        {{"-fid", "17", "-pw", "x", "-fnr=2"},
         3,
         "Exception: Parameter fnr ungültig: \"=2\" ist keine ganze Zahl\r\n"},
        {{"-fid", "17", "-pw", "x", "-fnr", "99999999999"},
         3,
         "Exception: Parameter fnr ungültig: \"99999999999\" ist keine ganze Zahl\r\n"},
        {{"-fid", "17", "-pw", "x", "-fnr"},
         3,
         "Exception: Parameter fnr ohne Wert (eine Verbindungsnummer aus firmen.ini)\r\n"},
        {{"-fid", "17", "-pw", "x", "-fnr", "-v"},
         3,
         "Exception: Parameter fnr ohne Wert (eine Verbindungsnummer aus firmen.ini)\r\n"},
        {{"-fid", "abc", "-pw", "x"},
         1,
         "FirmenID (Parameter fid) ungültig: \"abc\" ist keine ganze Zahl\r\n"},
        {{"-fid:1 7", "-pw", "x"},
         1,
         "FirmenID (Parameter fid) ungültig: \"1 7\" ist keine ganze Zahl\r\n"},
        {{"-fid", "0", "-pw", "x"}, 1, "FirmenID (Parameter fid) fehlt\r\n"},
        // Never sent to the service: it knows firms by positive ids.
        {{"-fid", "-5", "-pw", "x"},
         1,
         "FirmenID (Parameter fid) ungültig: \"-5\" ist keine positive Zahl\r\n"},
        {{"-fid:-2147483648", "-pw", "x"},
         1,
         "FirmenID (Parameter fid) ungültig: \"-2147483648\" ist keine positive Zahl\r\n"},
        // A bare call is somebody who wants to know how it is used.
        {{},
         1,
         "FirmenID (Parameter fid) fehlt\r\nHinweis: die Schalter nennt zeitsync --help\r\n"},
        {{"-pw", "x", "-fid"}, 1, "FirmenID (Parameter fid) fehlt\r\n"},
        {{"-fid", "17", "-pw", "-v"},
         2,
         "Passwort (Parameter pw) ungültig: auf -pw folgt der Schalter \"-v\"; ein Passwort, das "
         "mit - oder / beginnt, als -pw:Passwort angeben\r\n"},
        {{"-fid", "17", "-pw"}, 2, "Passwort (Parameter pw) fehlt\r\n"},
        {{"--version"}, 0, "zeitsync 1.0.0\r\n"},
        // An argument that is no switch and no switch's value was meant as something.
        {{"-sgz", "-fid", "17", "-pw", "x"},
         3,
         "Exception: unbekanntes Argument \"-sgz\"\r\nHinweis: die Schalter nennt zeitsync "
         "--help\r\n"},
        {{"-sg", "-fid", "17", "-pw", "x"},
         3,
         "Exception: unbekanntes Argument \"-sg\"\r\nHinweis: die Schalter nennt zeitsync "
         "--help\r\n"},
        {{"-fid", "17", "--g", "-pw", "x"},
         3,
         "Exception: unbekanntes Argument \"--g\"\r\nHinweis: die Schalter nennt zeitsync "
         "--help\r\n"},
        {{"-fid", "17", "-pw", "x", "-sumary", "lauf.json", "s"},
         3,
         "Exception: unbekannte Argumente \"-sumary\", \"lauf.json\", \"s\"\r\n"
         "Hinweis: die Schalter nennt zeitsync --help\r\n"},
        {{"-pwd", "geheim", "-fid", "17"},
         3,
         "Exception: unbekanntes Argument \"geheim\"\r\nHinweis: die Schalter nennt zeitsync "
         "--help\r\n"},
        // An unknown argument comes first: it may be the mistyped firm id or password.
        {{"-gz", "-fid", "x", "-pw", "x"},
         3,
         "Exception: unbekanntes Argument \"-gz\"\r\nHinweis: die Schalter nennt zeitsync "
         "--help\r\n"},
        {{"-fdi", "17"},
         3,
         "Exception: unbekannte Argumente \"-fdi\", \"17\"\r\n"
         "Hinweis: die Schalter nennt zeitsync --help\r\n"},
        // A repeated switch with its value is read, and the first stays: the run goes on to
        // its firmen.ini.
        {{"-fid", "17", "-g", "-fid", "5", "-pw", "x", "-pw:y", "-g", "--config",
          program.Directory() + "/fehlt.ini"},
         3,
         "Exception: Die Verbindungsdatei " + program.Directory() +
             "/fehlt.ini (--config) fehlt\r\n"},
        // A directory where the file belongs is named as one.
        {{"-fid", "17", "-pw", "x", "--config", program.Directory()},
         3,
         "Exception: Die Verbindungsdatei " + program.Directory() +
             " (--config) ist ein Verzeichnis, keine Datei\r\n"},
    };
    for (const auto& c : cases) {
        const auto r = program.Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << Joined(c.args);
        EXPECT_EQ(r.output, c.output) << Joined(c.args);
        EXPECT_EQ(r.errors, "");
    }
    for (const char* help : {"-h", "-?", "/?", "--help", "-H"}) {
        const auto r = program.Run({"-fid", "x", "-s", "-g", help});
        EXPECT_EQ(r.exitCode, 0) << help;
        EXPECT_THAT(r.output, StartsWith("zeitsync 1.0.0\r\nAufruf: zeitsync -fid")) << help;
        for (const char* documented : {"ZEITSYNC_HTTP_TIMEOUT", "--config DATEI",
                                       "ZEITSYNC_PASSWORD_FILE", "ZEITSYNC_DB_CONNECT_TIMEOUT"})
            EXPECT_THAT(r.output, HasSubstr(documented)) << help;
    }
}

// Columns a line takes on a terminal: one per character, however many bytes UTF-8 gives it.
std::size_t Columns(const std::string& line) {
    std::size_t n = 0;
    for (const char c : line)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// --help is what a terminal shows at a glance: every switch the program reads has a line of
// its own, which names it first, and no line is wider than 80 columns (the details stand in
// the man page).
TEST(UnattendedSwitches, HelpGivesEachSwitchOneLineWithinEightyColumns) {
    const InstalledProgram program;
    const auto r = program.Run({"--help"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::map<std::string, int> linesNaming;
    std::size_t start = 0;
    for (std::size_t end = r.output.find("\r\n"); end != std::string::npos;
         start = end + 2, end = r.output.find("\r\n", start)) {
        const std::string line = r.output.substr(start, end - start);
        EXPECT_LE(Columns(line), 80u) << line;
        if (line.rfind("  -", 0) != 0)
            continue;
        // The term ("-dry, --dry-run", "-fnr N") ends where two blanks begin its text.
        const std::string term = line.substr(2, line.find("  ", 2) - 2);
        for (std::size_t from = 0; from != std::string::npos;) {
            const std::size_t comma = term.find(", ", from);
            const std::string named = term.substr(from, comma - from);
            ++linesNaming[named.substr(0, named.find(' '))];
            from = comma == std::string::npos ? comma : comma + 2;
        }
    }
    EXPECT_EQ(r.output.substr(start), "");
    for (const char* sw :
         {"-s",        "-oFertAbg", "-g",    "-z",        "-v",     "-fid",    "-pw",
          "-fnr",      "--config",  "-dry",  "--dry-run", "-check", "--check", "-wartend",
          "--wartend", "-summary",  "--log", "-h",        "-?",     "--help",  "--version"})
        EXPECT_EQ(linesNaming[sw], 1) << sw << " in\n" << r.output;
}

// "-dryrun" was meant as a dry run: the run must neither write the database nor have the
// service delete the times.
TEST(UnattendedSwitches, AMistypedSwitchRunsNothing) {
    const test::TestDatabase db;
    const InstalledProgram program(db.path());
    test::StandinService service{test::StandinOptions{
        .scenario = R"({"zeiten":[{"ANFANG":"2025-10-01 07:00:00","ENDE":"2025-10-01 12:00:00",)"
                    R"("MINUMM":"M1","TANUMM":"T1","OFNUMM":null,"ANUMM":null,"BEMERKUNG":null,)"
                    R"("KENNZEICHEN":null}],"mitzeiten":[]})"}};
    const auto r = program.Run({"-dryrun", "-g", "-z", "-fid", "17", "-pw", "geheim"},
                               service.clientEnvironment());
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_EQ(r.output,
              "Exception: unbekanntes Argument \"-dryrun\"\r\n"
              "Hinweis: die Schalter nennt zeitsync --help\r\n");
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(db.value("select count(*) from ZEITDAT"), "0");
}

TEST(UnattendedSwitches, NegativeConnectionNumberAsItsOwnArgumentLetsTheRegistryDecide) {
    const test::TestDatabase db;
    const InstalledProgram program;
    program.WriteFirmenIni(test::EmbeddedFirmenIni(db.path(), 2));
    std::filesystem::create_directories(program.Directory() + "/config/Holvik/Orvex");
    test::WriteFile(program.Directory() + "/config/Holvik/Orvex/ConnectionNr", "2\n");
    for (const char* fnr : {"-1", ":-1"}) {
        const auto args = std::string(fnr) == "-1"
                              ? std::vector<std::string>{"-fid", "1", "-pw", "x", "-fnr", fnr}
                              : std::vector<std::string>{"-fid", "1", "-pw", "x", "-fnr:-1"};
        const auto r = program.Run(args);
        EXPECT_EQ(r.exitCode, 0) << Joined(args) << r.output;
    }
}

TEST(UnattendedConfiguration, MistakesNameTheFileTheSectionAndTheKey) {
    const test::TestDatabase db;
    const InstalledProgram program;
    const std::string ini = program.Directory() + "/firmen.ini";
    // Where the build's program looks when no firmen.ini lies beside it.
    const std::string installed = std::string(ZEITSYNC_CONFIG_DIR) + "/firmen.ini";
    const struct {
        const char* firmenIni;  // nullptr: no file
        std::string fnr;
        std::string line;
    } cases[] = {
        {nullptr, "1",
         "Exception: Die Verbindungsdatei " + ini +
             " fehlt; sie gehört neben das Programm oder nach " + installed + "\r\n"},
        {"[CONNECTION1]\r\nServer=EMBEDDED\r\nDataBase=/x.fdb\r\n", "2",
         "Exception: Der Abschnitt [CONNECTION2] fehlt in " + ini + " (Verbindungsnummer 2)\r\n"},
        {"[CONNECTION1]\r\nServer=EMBEDDED\r\nText=Firma\r\n", "1",
         "Exception: Im Abschnitt [CONNECTION1] von " + ini +
             " fehlt der Eintrag DataBase (Pfad oder Alias der Datenbank)\r\n"},
        {"[CONNECTION1]\r\nServer=EMBEDDED\r\nDataBase=\r\n", "1",
         "Exception: Im Abschnitt [CONNECTION1] von " + ini +
             " fehlt der Eintrag DataBase (Pfad oder Alias der Datenbank)\r\n"},
        {"[CONNECTION1]\r\nServer=fbhost\r\nPort=abc\r\nDataBase=/x.fdb\r\n", "1",
         "Exception: Im Abschnitt [CONNECTION1] von " + ini +
             " ist Port=abc keine Portnummer (1 bis 65535)\r\n"},
        {"[CONNECTION1]\r\nServer=fbhost\r\nPort=70000\r\nDataBase=/x.fdb\r\n", "1",
         "Exception: Im Abschnitt [CONNECTION1] von " + ini +
             " ist Port=70000 keine Portnummer (1 bis 65535)\r\n"},
    };
    for (const auto& c : cases) {
        // On a machine where the package is installed the program reads that file instead.
        if (c.firmenIni == nullptr && std::filesystem::exists(installed))
            continue;
        std::filesystem::remove(ini);
        if (c.firmenIni != nullptr)
            program.WriteFirmenIni(c.firmenIni);
        const auto r = program.Run({"-fid", "17", "-pw", "x", "-fnr", c.fnr});
        EXPECT_EQ(r.exitCode, 3) << r.output;
        EXPECT_EQ(r.output, c.line);
    }
}

// Every setting is read and checked before the run touches anything: a malformed one ends it
// with a line naming each, a run with the log and the summary as any refused run, -check too.
TEST(UnattendedConfiguration, MalformedSettingsEndTheRunBeforeAnyRequest) {
    const test::TestDatabase db;
    const InstalledProgram program(db.path());
    test::StandinService service;
    const std::string summary = program.Directory() + "/lauf.json";
    const std::string log = program.Directory() + "/lauf.log";
    const struct {
        Env settings;
        std::string line;
    } cases[] = {
        {{{"ZEITSYNC_HTTP_TIMEOUT", "zwei"}},
         "ZEITSYNC_HTTP_TIMEOUT ist keine Anzahl Sekunden (ganze Zahl von 1 bis 3600): \"zwei\""},
        // Once given to libcurl as ten times that in milliseconds.
        {{{"ZEITSYNC_HTTP_TIMEOUT", "999999999"}},
         "ZEITSYNC_HTTP_TIMEOUT ist keine Anzahl Sekunden (ganze Zahl von 1 bis 3600): "
         "\"999999999\""},
        {{{"ZEITSYNC_HTTP_TIMEOUT", "-5"}},
         "ZEITSYNC_HTTP_TIMEOUT ist keine Anzahl Sekunden (ganze Zahl von 1 bis 3600): \"-5\""},
        {{{"ZEITSYNC_DB_CONNECT_TIMEOUT", "0"}},
         "ZEITSYNC_DB_CONNECT_TIMEOUT ist keine Anzahl Sekunden (ganze Zahl von 1 bis 3600): "
         "\"0\""},
        {{{"ZEITSYNC_SERVICE_URL", "http://127.0.0.1/zeit/"}},
         "ZEITSYNC_SERVICE_URL ist keine https-Adresse mit \"/\" am Ende: "
         "http://127.0.0.1/zeit/"},
        // Every malformed setting in one line, so that one round of fixing is enough.
        {{{"ZEITSYNC_LOG_MAX_BYTES", "+5"}, {"ZEITSYNC_MAX_REPLY_MB", "4096"}},
         "ZEITSYNC_MAX_REPLY_MB ist keine Größe in MiB (ganze Zahl von 1 bis 4095): \"4096\"; "
         "ZEITSYNC_LOG_MAX_BYTES ist keine Anzahl Bytes (ganze Zahl von 1 bis 1099511627776): "
         "\"+5\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto env = service.clientEnvironment();
        for (const auto& [name, value] : c.settings)
            env[name] = value;
        auto r = program.Run({"-g", "-fid", "17", "-pw", "geheim", "-summary", summary}, env);
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.output, "Exception: " + c.line + "\r\n");
        const auto document = test::ReadJson(summary);
        EXPECT_EQ(std::string(document["error"].GetString()), "Exception: " + c.line);
        EXPECT_FALSE(document["failure"]["temporary"].GetBool());

        r = program.Run({"-check", "-fid", "17", "-pw", "geheim"}, env);
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.output, "Exception: " + c.line + "\r\n");
    }
    // The log's own setting keeps the log from opening; the others reach it.
    auto env = service.clientEnvironment();
    env["ZEITSYNC_HTTP_TIMEOUT"] = "0";
    EXPECT_EQ(program.Run({"-g", "-fid", "17", "-pw", "geheim", "--log", log}, env).exitCode, 3);
    EXPECT_THAT(test::ReadFile(log), HasSubstr("  Exception: ZEITSYNC_HTTP_TIMEOUT ist keine"));
    EXPECT_TRUE(service.requests().empty());
}

// An empty variable counts as not set, for every setting: the run takes the defaults.
TEST(UnattendedConfiguration, EmptySettingsAreUnset) {
    const test::TestDatabase db;
    const InstalledProgram program(db.path());
    test::StandinService service;
    // The process helper removes a variable given as empty; the program must see it empty.
    const auto r = test::RunProcess(
        "/usr/bin/env",
        {"ZEITSYNC_DB_USER=", "ZEITSYNC_DB_PASSWORD=", "ZEITSYNC_HTTP_TIMEOUT=",
         "ZEITSYNC_DB_CONNECT_TIMEOUT=", "ZEITSYNC_LOG_MAX_BYTES=", "ZEITSYNC_MAX_REPLY_MB=",
         "ZEITSYNC_STATS=", "ZEITSYNC_TRACE=", "ZEITSYNC_LOCK_DIR=" + program.Directory(),
         "ZEITSYNC_STATE_DIR=" + program.StateDirectory(),
         "XDG_CONFIG_HOME=" + program.Directory() + "/config", program.Executable(), "-g", "-fid",
         "17", "-pw", "geheim"},
        service.clientEnvironment());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.errors, "");
}

// A download run against a stand-in that holds its answer to the fetch request.
class HeldService : public ::testing::Test {
  protected:
    HeldService() {
        service_.setReplies({{.path = "getdata4.php", .holdMs = 60'000}});
        program_.WriteFirmenIni(test::EmbeddedFirmenIni(db_.path()));
    }

    Env Environment(const std::string& timeout = "600") const {
        auto env = service_.clientEnvironment();
        env["ZEITSYNC_HTTP_TIMEOUT"] = timeout;
        return env;
    }

    // Starts "zeitsync -g -v" and waits until its fetch request waits at the stand-in.
    std::unique_ptr<test::BackgroundProcess> StartHeld(
        const std::vector<std::string>& more = {}) const {
        std::vector<std::string> args{"-g", "-z", "-v", "-fid", "17", "-pw", "geheim"};
        args.insert(args.end(), more.begin(), more.end());
        auto run = program_.Start(args, Environment());
        EXPECT_TRUE(run->WaitForOutput("Start GetData", 60'000));
        for (int i = 0; i < 6000 && service_.requests().empty(); ++i)
            usleep(10'000);
        EXPECT_EQ(service_.requests().size(), 1u);
        return run;
    }

    int Requests(const std::string& path) const {
        int n = 0;
        for (const auto& r : service_.requests())
            n += r.path == path;
        return n;
    }

    test::TestDatabase db_;
    InstalledProgram program_;
    test::StandinService service_{test::StandinOptions{
        .scenario = R"({"zeiten":[{"ANFANG":"2025-10-01 07:00:00","ENDE":"2025-10-01 12:00:00",)"
                    R"("MINUMM":"M1","TANUMM":"T1","OFNUMM":null,"ANUMM":null,"BEMERKUNG":null,)"
                    R"("KENNZEICHEN":null}],"mitzeiten":[]})"}};
};

TEST_F(HeldService, AReplyThatNeverComesEndsTheRunAfterTheNoProgressLimit) {
    const std::string summary = program_.Directory() + "/lauf.json";
    const auto r = program_.Run({"-g", "-v", "-fid", "17", "-pw", "geheim", "-summary", summary},
                                Environment("1"));
    // The next run may well get its reply.
    EXPECT_EQ(r.exitCode, 75) << r.output;
    EXPECT_TRUE(test::ReadJson(summary)["failure"]["temporary"].GetBool());
    const auto messages = test::LogMessages(r.output);
    ASSERT_EQ(messages.size(), 3u) << r.output;
    EXPECT_THAT(messages[2], StartsWith("Hinweis: Der Dienst "));
    EXPECT_EQ(messages[0], "Start GetData");
    EXPECT_THAT(messages[1],
                StartsWith("ECurlError: Zeitüberschreitung (Verbindungsaufbau höchstens 30 s, "
                           "ohne Fortschritt höchstens 1 s, insgesamt höchstens 10 s "
                           "(ZEITSYNC_HTTP_TIMEOUT)): "));
    EXPECT_EQ(Requests("/deldata.php"), 0);
    EXPECT_EQ(db_.value("select count(*) from ZEITDAT"), "0");
}

// Five bytes a second are progress; only the limit on the whole request (ten times
// ZEITSYNC_HTTP_TIMEOUT) ends them.
TEST_F(HeldService, AReplyThatTricklesEndsTheRunAfterTheRequestLimit) {
    service_.setReplies({{.path = "getdata4.php",
                          .body = std::string(1'000, ' ') + "{}",
                          .trickleBytesPerSecond = 5}});
    const auto r = program_.Run({"-g", "-v", "-fid", "17", "-pw", "geheim"}, Environment("1"));
    EXPECT_EQ(r.exitCode, 75) << r.output;
    const auto messages = test::LogMessages(r.output);
    ASSERT_EQ(messages.size(), 3u) << r.output;
    EXPECT_THAT(messages[1], StartsWith("ECurlError: Zeitüberschreitung (Verbindungsaufbau "
                                        "höchstens 30 s, ohne Fortschritt höchstens 1 s, "
                                        "insgesamt höchstens 10 s (ZEITSYNC_HTTP_TIMEOUT)): "));
    EXPECT_EQ(Requests("/deldata.php"), 0);
}

// A closed terminal or session (SIGHUP) stops a run as a scheduler's SIGTERM does, and each
// stopped run leaves its summary.
TEST_F(HeldService, StopSignalEndsAWaitingRunWithItsExitCode) {
    const std::string summary = program_.Directory() + "/lauf.json";
    const std::pair<int, const char*> signals[] = {
        {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [signalNumber, name] : signals) {
        SCOPED_TRACE(name);
        auto run = StartHeld({"-summary", summary});
        run->Signal(signalNumber);
        const auto r = run->Wait();
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, 128 + signalNumber) << r.output;
        const auto messages = test::LogMessages(r.output);
        EXPECT_EQ(messages.back(), std::string("EStopped: Lauf durch ") + name + " abgebrochen")
            << r.output;
        const auto document = test::ReadJson(summary);
        EXPECT_EQ(document["exitCode"].GetInt(), 128 + signalNumber);
        EXPECT_TRUE(document["failure"]["temporary"].GetBool());
        EXPECT_EQ(Requests("/deldata.php"), 0);
        EXPECT_EQ(db_.value("select count(*) from ZEITDAT"), "0");
        EXPECT_EQ(db_.value("select count(*) from ZEITERFA"), "0");
        service_.clearReplies();
        service_.setReplies({{.path = "getdata4.php", .holdMs = 60'000}});
    }
}

TEST_F(HeldService, ASecondRunOnTheSameDatabaseEndsWithExitCode4AndDoesNothing) {
    auto first = StartHeld();
    const std::string summary = program_.Directory() + "/lauf.json";
    const auto second = program_.Run(
        {"-g", "-z", "-v", "-fid", "17", "-pw", "geheim", "-summary", summary}, Environment());
    EXPECT_EQ(second.exitCode, 4) << second.output;
    EXPECT_TRUE(test::ReadJson(summary)["failure"]["temporary"].GetBool());
    EXPECT_EQ(Lines(second.output), 1u) << second.output;
    EXPECT_THAT(second.output, StartsWith("Ein anderer Lauf arbeitet schon mit der Datenbank " +
                                          db_.path() + " (Sperre "));
    EXPECT_EQ(service_.requests().size(), 1u);

    // The operating system releases the lock of a run that dies.
    first->Kill();
    first->Wait();
    service_.clearReplies();
    const auto third = program_.Run({"-g", "-fid", "17", "-pw", "geheim"}, Environment());
    EXPECT_EQ(third.exitCode, 0) << third.output;
    EXPECT_EQ(db_.value("select count(*) from ZEITDAT"), "1");
}

TEST(UnattendedLock, RunsOnDifferentDatabasesDoNotExcludeEachOther) {
    const test::TestDatabase one;
    const test::TestDatabase two;
    test::StandinService service;
    service.setReplies({{.path = "getdata4.php", .holdMs = 60'000}});
    const InstalledProgram program(one.path());
    program.WriteFirmenIni(test::EmbeddedFirmenIni(one.path(), 1) +
                           test::EmbeddedFirmenIni(two.path(), 2));
    auto env = service.clientEnvironment();
    auto held = program.Start({"-g", "-v", "-fid", "17", "-pw", "geheim"}, env);
    ASSERT_TRUE(held->WaitForOutput("Start GetData", 60'000));
    const auto other = program.Run({"-fid", "17", "-pw", "geheim", "-fnr", "2"}, env);
    EXPECT_EQ(other.exitCode, 0) << other.output;
    held->Signal(SIGTERM);
    EXPECT_EQ(held->Wait().exitCode, 128 + SIGTERM);
}

TEST(UnattendedSecrets, PasswordFromTheEnvironmentUnlessGivenOnTheCommandLine) {
    const test::TestDatabase db;
    const InstalledProgram program(db.path());
    test::StandinService service;  // password "geheim"
    const struct {
        std::vector<std::string> args;
        const char* environmentPassword;
        int exitCode;
    } cases[] = {
        {{"-g", "-fid", "17"}, "geheim", 0},
        {{"-g", "-fid", "17", "-pw", "geheim"}, "falsch", 0},
        {{"-g", "-fid", "17", "-pw", "falsch"}, "geheim", 3},
        {{"-g", "-fid", "17"}, "", 2},
    };
    for (const auto& c : cases) {
        auto env = service.clientEnvironment();
        env["ZEITSYNC_PASSWORD"] = c.environmentPassword;
        const auto r = program.Run(c.args, env);
        EXPECT_EQ(r.exitCode, c.exitCode) << Joined(c.args) << " " << r.output;
    }
}

// A systemd credential or a file only the service account may read holds the password; -pw
// and ZEITSYNC_PASSWORD win, and the file is not even read when one of them is given.
TEST(UnattendedSecrets, PasswordFromAFileWhenNeitherSwitchNorVariableGivesOne) {
    const test::TestDatabase db;
    const InstalledProgram program(db.path());
    test::StandinService service;  // password "geheim"
    const std::string file = program.Directory() + "/passwort";
    const std::string missing = program.Directory() + "/fehlt";
    const struct {
        const char* content;  // nullptr: the file named is missing
        std::vector<std::string> args;
        const char* environmentPassword;
        int exitCode;
        std::string output;
    } cases[] = {
        {"geheim\n", {}, "", 0, ""},
        {"geheim\r\nzweite Zeile\n", {}, "", 0, ""},
        {"geheim", {}, "", 0, ""},
        {"falsch\n", {}, "geheim", 0, ""},
        {"falsch\n", {"-pw", "geheim"}, "", 0, ""},
        {nullptr, {"-pw", "geheim"}, "", 0, ""},
        {"\ngeheim\n",
         {},
         "",
         2,
         "Passwort (Parameter pw) fehlt: die erste Zeile von ZEITSYNC_PASSWORD_FILE " + file +
             " ist leer\r\n"},
        {nullptr,
         {},
         "",
         2,
         "Passwort (Parameter pw) fehlt: ZEITSYNC_PASSWORD_FILE " + missing +
             " lässt sich nicht lesen: No such file or directory\r\n"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(file);
        if (c.content != nullptr) {
            test::WriteFile(file, c.content);
            std::filesystem::permissions(file, std::filesystem::perms::owner_read);
        }
        auto env = service.clientEnvironment();
        env["ZEITSYNC_PASSWORD"] = c.environmentPassword;
        env["ZEITSYNC_PASSWORD_FILE"] = c.content != nullptr ? file : missing;
        auto args = c.args;
        args.insert(args.end(), {"-g", "-fid", "17"});
        const auto r = program.Run(args, env);
        EXPECT_EQ(r.exitCode, c.exitCode) << Joined(args) << " " << r.output;
        EXPECT_EQ(r.output, c.output) << Joined(args);
    }
}

// The file as editors save it: with a byte-order mark, in UTF-16 (Notepad); a file another
// group or others may read works with a warning; a FIFO at the name is refused at once instead of
// blocking the run.
TEST(UnattendedSecrets, PasswordFileAsEditorsSaveItAndOnlyARegularFile) {
    const test::TestDatabase db;
    const InstalledProgram program(db.path());
    test::StandinService service;  // password "geheim"
    const std::string file = program.Directory() + "/passwort";
    const std::string warning = "Warnung: ZEITSYNC_PASSWORD_FILE " + file +
                                " dürfen auch andere Konten lesen; nur das Konto des Laufs, "
                                "seine Gruppe und die des Dienstes sollten es dürfen (für den "
                                "Dienst: chown root:zeitsync und chmod 640)\r\n";
    using std::string_literals::operator""s;
    const struct {
        std::string content;
        std::filesystem::perms mode;
        std::string output;
    } cases[] = {
        {"\xEF\xBB\xBFgeheim\r\n", std::filesystem::perms::owner_read, ""},
        {"\xFF\xFEg\0e\0h\0e\0i\0m\0\r\0\n\0"s, std::filesystem::perms::owner_read, ""},
        {"\xFE\xFF\0g\0e\0h\0e\0i\0m"s, std::filesystem::perms::owner_read, ""},
        {"geheim\n", std::filesystem::perms::owner_read | std::filesystem::perms::group_read,
         warning},
        {"geheim\n", std::filesystem::perms::owner_read | std::filesystem::perms::others_read,
         warning},
    };
    auto env = service.clientEnvironment();
    env["ZEITSYNC_PASSWORD"] = "";
    env["ZEITSYNC_PASSWORD_FILE"] = file;
    for (const auto& c : cases) {
        std::filesystem::remove(file);
        test::WriteFile(file, c.content);
        std::filesystem::permissions(file, c.mode);
        // A group that is not the run's own; the run's own group may read it (root:zeitsync
        // 0640 for the service account).
        ASSERT_EQ(chown(file.c_str(), 0, 65534), 0);
        const auto r = program.Run({"-g", "-fid", "17"}, env);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output, c.output);
    }

    std::filesystem::remove(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    const auto r = program.Run({"-g", "-fid", "17"}, env);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.output, "Passwort (Parameter pw) fehlt: ZEITSYNC_PASSWORD_FILE " + file +
                            " lässt sich nicht lesen: ist keine gewöhnliche Datei\r\n");
}

// The error line stays as the program always wrote it; the next line says what to do.
TEST(UnattendedMessages, RefusalsByTheServiceSayWhatToCheck) {
    const test::TestDatabase db;
    const InstalledProgram program(db.path());
    test::StandinService service;  // password "geheim"
    auto untrusted = service.clientEnvironment();
    untrusted["ZEITSYNC_CA_FILE"] = "";
    const std::string passwordHint =
        "Hinweis: Der Dienst kennt FirmenID 17 mit diesem Passwort nicht: FirmenID mit -fid, "
        "Passwort mit -pw, ZEITSYNC_PASSWORD oder ZEITSYNC_PASSWORD_FILE angeben";
    const struct {
        const char* job;
        const char* password;
        Env env;
        std::string errorLine;  // the start of it
        std::string hint;
    } cases[] = {
        {"-g", "falsch", service.clientEnvironment(), "Exception: Passwortfehler", passwordHint},
        {"-s", "falsch", service.clientEnvironment(), "Exception: Passwortfehler (syncdata3.php)",
         passwordHint},
        {"-g", "geheim", untrusted, "ECurlError: ",
         "Hinweis: Dem Zertifikat des Dienstes wird nicht vertraut: ZEITSYNC_CA_FILE nennt die "
         "PEM-Datei der Zertifikate, denen statt denen des Systems vertraut werden soll"},
    };
    for (const auto& c : cases) {
        const auto r = program.Run({c.job, "-fid", "17", "-pw", c.password}, c.env);
        EXPECT_EQ(r.exitCode, 3) << r.output;
        const auto lines = test::LogMessages(r.output);
        ASSERT_EQ(lines.size(), 2u) << r.output;
        EXPECT_THAT(lines[0], StartsWith(c.errorLine));
        if (c.errorLine.back() != ' ') {
            EXPECT_EQ(lines[0], c.errorLine);
        }
        EXPECT_EQ(lines[1], c.hint);
    }
}

TEST(UnattendedConfiguration, ConfigSwitchNamesTheFirmenIniToRead) {
    const test::TestDatabase db;
    const InstalledProgram program("/nonexistent/firma.fdb");
    const std::string other = program.Directory() + "/firma2.ini";
    test::WriteFile(other, test::EmbeddedFirmenIni(db.path()));
    for (const std::vector<std::string>& config :
         {std::vector<std::string>{"--config", other}, {"--config:" + other}, {"/config", other}}) {
        auto args = config;
        args.insert(args.end(), {"-fid", "17", "-pw", "x"});
        const auto r = program.Run(args);
        EXPECT_EQ(r.exitCode, 0) << Joined(args) << r.output;
    }
    // A relative name is taken from the working directory, the program's here.
    const auto r = program.Run({"--config", "fehlt.ini", "-fid", "17", "-pw", "x"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.output, "Exception: Die Verbindungsdatei fehlt.ini (--config) fehlt\r\n");
}

TEST(UnattendedSecrets, ServiceAddressesNeverShowTheirUserInformation) {
    const test::TestDatabase db;
    const InstalledProgram program(db.path());
    // Refused as a setting, or not reached (nothing listens on port 9): the latter may pass.
    const struct {
        const char* url;
        const char* shown;
        int exitCode;
    } cases[] = {
        {"http://admin:Str3ng@127.0.0.1:9/", "http://***@127.0.0.1:9/", 3},
        {"https://admin:Str3ng@127.0.0.1:9", "https://***@127.0.0.1:9", 3},
        {"https://admin:Str3ng@127.0.0.1:9/", nullptr, 75},
    };
    for (const auto& c : cases) {
        const auto r = program.Run({"-g", "-v", "-fid", "17", "-pw", "geheim"},
                                   {{"ZEITSYNC_SERVICE_URL", c.url}});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_THAT(r.output, Not(HasSubstr("Str3ng"))) << r.output;
        EXPECT_THAT(r.output, Not(HasSubstr("admin"))) << r.output;
        if (c.shown != nullptr) {
            EXPECT_THAT(r.output, HasSubstr(c.shown)) << r.output;
        }
    }
}

// A reader of the log that goes away early (`zeitsync -g -z -v | head -2`) costs only the lines
// it does not read: the run goes on, ends with its own exit code and leaves its summary.
TEST(UnattendedOutput, AClosedStandardOutputEndsNothing) {
    const test::TestDatabase db;
    db.exec(test::kOneEmployeeWorkshop);
    const InstalledProgram program(db.path());
    test::StandinService service(test::StandinOptions{
        .scenario = R"({"zeiten":[{"ANFANG":"2026-12-07 08:00:00","ENDE":"2026-12-07 10:00:00",)"
                    R"("MINUMM":"E1","TANUMM":"WART","OFNUMM":null,"ANUMM":null,)"
                    R"("BEMERKUNG":null,"KENNZEICHEN":null}],"mitzeiten":[]})"});
    const std::string summary = program.Directory() + "/lauf.json";
    const struct {
        const char* password;
        int exitCode;
        std::uint64_t booked;
        const char* error;
    } cases[] = {{"geheim", 0, 1, nullptr}, {"falsch", 3, 0, "Exception: Passwortfehler"}};
    for (const auto& c : cases) {
        const auto r = program.RunWithClosedOutput(
            {"-g", "-z", "-v", "-fid", "17", "-pw", c.password, "-summary", summary},
            service.clientEnvironment());
        EXPECT_EQ(r.signal, 0) << c.password;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.password << r.errors;
        const auto document = test::ReadJson(summary);
        EXPECT_EQ(document["counts"]["recordsBooked"].GetUint64(), c.booked);
        if (c.error != nullptr)
            EXPECT_EQ(std::string(document["error"].GetString()), c.error);
        else
            EXPECT_TRUE(document["error"].IsNull());
    }
    EXPECT_EQ(db.value("select count(*) from ZEITERFA"), "1");
    int deletes = 0;
    for (const auto& request : service.requests())
        deletes += request.path == "/deldata.php";
    EXPECT_EQ(deletes, 1);
}

// A reply larger than ZEITSYNC_MAX_REPLY_MB ends the run before anything is written: refused by
// its announced length, or, sent in chunks without one, once it grows past the limit.
TEST(UnattendedLimits, AReplyOverTheLimitEndsTheRunBeforeAnythingIsWritten) {
    const test::TestDatabase db;
    const InstalledProgram program(db.path());
    test::StandinService service;
    const std::string body =
        R"({"zeiten":[{"ANFANG":"2026-12-07 08:00:00","ENDE":"2026-12-07 10:00:00",)"
        R"("MINUMM":"E1","TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":")" +
        std::string(1536 * 1024, 'x') + R"(","KENNZEICHEN":null}],"mitzeiten":[]})";
    const auto run = [&](const char* limit) {
        auto env = service.clientEnvironment();
        env["ZEITSYNC_MAX_REPLY_MB"] = limit;
        return program.Run({"-g", "-v", "-fid", "17", "-pw", "geheim"}, env);
    };
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with its length");
        service.setReplies({{.path = "getdata4.php", .body = body, .chunked = chunked}});
        const auto r = run("1");
        EXPECT_EQ(r.exitCode, 3) << r.output;
        EXPECT_EQ(test::LogMessages(r.output).back(),
                  "ECurlError: Die Antwort des Dienstes ist größer als 1 MiB "
                  "(ZEITSYNC_MAX_REPLY_MB) und wird nicht gelesen");
        EXPECT_EQ(db.value("select count(*) from ZEITDAT"), "0");
        // Within a larger limit the same reply is read whole.
        EXPECT_EQ(run("2").exitCode, 0);
        EXPECT_EQ(db.value("select char_length(BEMERKUNG) from ZEITDAT"),
                  std::to_string(1536 * 1024));
        db.exec("DELETE FROM ZEITDAT;\n");
    }
    int deletes = 0;
    for (const auto& request : service.requests())
        deletes += request.path == "/deldata.php";
    EXPECT_EQ(deletes, 2);
    const auto malformed = run("0");
    EXPECT_EQ(malformed.exitCode, 3);
    EXPECT_EQ(malformed.output,
              "Exception: ZEITSYNC_MAX_REPLY_MB ist keine Größe in MiB (ganze "
              "Zahl von 1 bis 4095): \"0\"\r\n");
}

}  // namespace
}  // namespace zs
