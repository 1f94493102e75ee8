// End-to-end runs of the download: the real zeitsync against the local stand-in service and
// an embedded database.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbTransaction.h"
#include "platform/run/Errors.h"
#include "support/InstalledProgram.h"
#include "support/Json.h"
#include "support/StandinService.h"
#include "support/TestDatabase.h"
#include "sync/download/DownloadReply.h"
#include "sync/download/Quarantine.h"
#include "sync/download/ZeitDatWriter.h"

namespace zs {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using Rows = std::vector<std::vector<std::string>>;

// The line after the error line of a run the service refused.
constexpr const char* kPasswordHint =
    "Hinweis: Der Dienst kennt FirmenID 17 mit diesem Passwort nicht: FirmenID mit -fid, "
    "Passwort mit -pw, ZEITSYNC_PASSWORD oder ZEITSYNC_PASSWORD_FILE angeben";

// One element of "zeiten"; `anfang` and `ende` are JSON values as written (quoted or not).
std::string Zeit(
    const std::string& minumm, const std::string& anfang, const std::string& ende,
    const std::string& rest =
        R"("TANUMM":"T1","OFNUMM":"O1","ANUMM":null,"BEMERKUNG":"b","KENNZEICHEN":null)") {
    return R"({"ANFANG":)" + anfang + R"(,"ENDE":)" + ende + R"(,"MINUMM":")" + minumm + "\"," +
           rest + "}";
}

std::string Reply(const std::vector<std::string>& zeiten,
                  const std::vector<std::string>& mitzeiten = {}) {
    auto join = [](const std::vector<std::string>& items) {
        std::string out;
        for (const auto& i : items)
            out += (out.empty() ? "" : ",") + i;
        return out;
    };
    return R"({"zeiten":[)" + join(zeiten) + R"(],"mitzeiten":[)" + join(mitzeiten) + "]}";
}

class Download : public ::testing::Test {
  protected:
    // Starts the stand-in serving `scenario` and runs "zeitsync -g" against it.
    test::ProcessResult Run(const std::string& scenario) {
        service_ =
            std::make_unique<test::StandinService>(test::StandinOptions{.scenario = scenario});
        return RunAgain();
    }

    test::ProcessResult RunAgain(std::vector<std::string> switches = {"-g", "-v"},
                                 const std::string& password = "geheim") const {
        switches.insert(switches.end(), {"-fid", "17", "-pw", password});
        auto env = service_->clientEnvironment();
        env["LC_ALL"] = "C";
        return program_.Run(switches, env);
    }

    int DeleteRequests() const {
        int n = 0;
        for (const auto& r : service_->requests())
            n += r.path == "/deldata.php";
        return n;
    }

    Rows Zeitdat() const {
        return db_.rows(
            "select MINUMM, DATUM, ANFANG, ENDE, TANUMM, ANUMM, OFNUMM, BEMERKUNG, KENNZEICHEN, "
            "FEHLER from ZEITDAT order by MINUMM, DATUM, ANFANG");
    }

    // The quarantine file's records kept aside to be tried again (not the values a later
    // delivery replaced): where, reason, and the element as it stands in the line.
    struct Kept {
        std::string where;
        std::string reason;
        std::string element;
    };
    std::vector<Kept> Quarantined() const {
        std::vector<Kept> kept;
        const std::string path = program_.StateDirectory() + "/quarantaene-17.jsonl";
        if (!std::filesystem::exists(path))
            return kept;
        std::istringstream lines(test::ReadFile(path));
        for (std::string line; std::getline(lines, line);) {
            rapidjson::Document d;
            d.Parse(line.c_str(), line.size());
            EXPECT_FALSE(d.HasParseError()) << line;
            if (d.HasParseError())
                continue;
            EXPECT_EQ(d["firmId"].GetInt(), 17);
            if (!d["retry"].GetBool())
                continue;
            EXPECT_THAT(d["time"].GetString(),
                        ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z"));
            // The element is the line's last member, as it stood in the reply.
            const std::string key = ",\"element\":";
            const std::size_t at = line.rfind(key);
            kept.push_back({d["where"].GetString(), d["reason"].GetString(),
                            line.substr(at + key.size(), line.size() - at - key.size() - 1)});
        }
        return kept;
    }

    // The last console line as it stands (the error line has no time stamp).
    static std::string LastLine(std::string output) {
        if (output.size() >= 2 && output.compare(output.size() - 2, 2, "\r\n") == 0)
            output.resize(output.size() - 2);
        const std::size_t start = output.rfind("\r\n");
        return start == std::string::npos ? output : output.substr(start + 2);
    }

    test::TestDatabase db_;
    test::InstalledProgram program_{db_.path()};
    std::unique_ptr<test::StandinService> service_;
};

TEST_F(Download, EmptyArraysCountZeroAndStillDeleteOnTheService) {
    const auto r = Run(Reply({}));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(test::LogMessages(r.output),
                ElementsAre("Start GetData", "0 Zeitensätze importiert",
                            "0 Mitarbeiterstarts importiert", "Fertig GetData", "Start DelData",
                            "OK: 0 Zeiten und 0 Mitarbeiterstarts gelöscht", "Fertig DelData"));
    const auto requests = service_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/getdata4.php");
    EXPECT_EQ(requests[1].path, "/deldata.php");

    // Without -v a successful run writes nothing.
    const auto quiet = RunAgain({"-g"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.output, "");
    EXPECT_EQ(DeleteRequests(), 2);
}

TEST_F(Download, SpansAreSplitByDayWithRoundedDecimalHours) {
    const auto r = Run(Reply({
        Zeit("MIDNIGHT", R"("2025-10-01 23:00:00")", R"("2025-10-02 01:30:00")"),
        Zeit("THREEDAYS", R"("2025-10-01 22:00:00")", R"("2025-10-03 06:00:00")"),
        Zeit("ROUND", R"("2025-10-01 07:30:29")", R"("2025-10-01 23:59:45")"),
        Zeit("ZERO", R"("2025-10-01 07:30:31")", R"("2025-10-01 07:30:31")"),
        // A day number (a JSON number) and a date without time.
        Zeit("FORMS", "45931.5", R"("2025-10-02")"),
    }));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(test::LogMessages(r.output), ::testing::Contains("5 Zeitensätze importiert"));
    const auto row = [](const char* minumm, const char* datum, const char* anfang,
                        const char* ende) {
        return std::vector<std::string>{minumm,   std::string(datum) + " 00:00:00",
                                        anfang,   ende,
                                        "T1",     "<NULL>",
                                        "O1",     "b",
                                        "<NULL>", "<NULL>"};
    };
    EXPECT_EQ(Zeitdat(), (Rows{
                             row("FORMS", "2025-10-01", "12", "24"),
                             row("MIDNIGHT", "2025-10-01", "23", "24"),
                             row("MIDNIGHT", "2025-10-02", "0", "1.5"),
                             row("ROUND", "2025-10-01", "7.5", "24"),
                             row("THREEDAYS", "2025-10-01", "22", "24"),
                             row("THREEDAYS", "2025-10-02", "0", "24"),
                             row("THREEDAYS", "2025-10-03", "0", "6"),
                             row("ZERO", "2025-10-01", "7.52", "7.52"),
                         }));
    EXPECT_EQ(DeleteRequests(), 1);
}

// A night shift recorded as two spans, the first ending at midnight: the first leaves nothing
// on the second day that could replace the second's row there (same employee, day and start).
// A NUL in a text would end the text in the database: a blank takes its place, the rest stays.
TEST_F(Download, ANulInARemarkBecomesABlankAndTheRestIsKept) {
    const auto r = Run(Reply({Zeit(
        "M1", R"("2025-10-01 08:00:00")", R"("2025-10-01 09:00:00")",
        R"("TANUMM":"T1","OFNUMM":null,"ANUMM":null,"BEMERKUNG":"vor\u0000nach","KENNZEICHEN":null)")}));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(db_.value("select BEMERKUNG from ZEITDAT where MINUMM = 'M1'"), "vor nach");
}

TEST_F(Download, ASpanEndingAtMidnightLeavesTheNextDayAlone) {
    const auto r = Run(Reply({
        Zeit("N1", R"("2025-10-01 18:00:00")", R"("2025-10-02 06:00:00")"),
        Zeit("N1", R"("2025-10-02 00:00:00")", R"("2025-10-02 06:00:00")"),
        Zeit("N1", R"("2025-10-01 22:00:00")", R"("2025-10-02 00:00:00")"),
        // Rounded to midnight as well.
        Zeit("N2", R"("2025-10-01 22:00:00")", R"("2025-10-03 00:00:20")"),
    }));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(db_.rows("select MINUMM, cast(DATUM as char(10)), ANFANG, ENDE, FEHLER from ZEITDAT "
                       "order by MINUMM, DATUM, ANFANG"),
              (Rows{
                  {"N1", "2025-10-01", "18", "24", "<NULL>"},
                  {"N1", "2025-10-01", "22", "24", "<NULL>"},
                  {"N1", "2025-10-02", "0", "6", "<NULL>"},
                  {"N2", "2025-10-01", "22", "24", "<NULL>"},
                  {"N2", "2025-10-02", "0", "24", "<NULL>"},
              }));
}

// Spans that cannot be split are kept as delivered, on their start day, marked as refused the
// moment they are written; the transfer run of the same run neither books nor deletes them.
TEST_F(Download, SpansThatCannotBeSplitAreKeptMarkedAndLogged) {
    const auto r = Run(Reply({
        Zeit("BACKDAY", R"("2025-10-02 08:00:00")", R"("2025-10-01 16:00:00")"),
        Zeit("BACKSAME", R"("2025-10-01 10:00:00")", R"("2025-10-01 09:00:00")"),
        Zeit("AGES", R"("1012-10-01 08:00:00")", R"("2025-10-01 09:00:00")"),
        Zeit("YEAR", R"("2024-10-01 08:00:00")", R"("2025-10-02 08:00:01")"),
        // The same minute as stored: a zero-length span, not a backwards one.
        Zeit("SECONDS", R"("2025-10-01 10:00:10")", R"("2025-10-01 10:00:05")"),
        Zeit("GOOD", R"("2025-10-01 08:00:00")", R"("2025-10-01 09:00:00")"),
    }));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto messages = test::LogMessages(r.output);
    EXPECT_THAT(messages, ::testing::Contains("2 Zeitensätze importiert"));
    EXPECT_THAT(messages, ::testing::Contains("4 Zeitensätze abgewiesen"));
    EXPECT_THAT(messages,
                ::testing::Contains(StartsWith("Zeitensatz zeiten[0] (MINUMM BACKDAY, ")));
    EXPECT_THAT(messages, ::testing::Contains(
                              ::testing::AllOf(StartsWith("Zeitensatz zeiten[2] (MINUMM AGES, "),
                                               ::testing::HasSubstr("länger als 366 Tage"))));
    EXPECT_EQ(db_.rows("select MINUMM, cast(DATUM as char(10)), ANFANG, ENDE, FEHLER from ZEITDAT "
                       "order by MINUMM, DATUM, ANFANG"),
              (Rows{
                  {"AGES", "1012-10-01", "8", "9", "ZEIT(5)"},
                  {"BACKDAY", "2025-10-02", "8", "16", "ZEIT(5)"},
                  {"BACKSAME", "2025-10-01", "10", "9", "ZEIT(5)"},
                  {"GOOD", "2025-10-01", "8", "9", "<NULL>"},
                  {"SECONDS", "2025-10-01", "10", "10", "<NULL>"},
                  {"YEAR", "2024-10-01", "8", "8", "ZEIT(5)"},
              }));
    EXPECT_EQ(DeleteRequests(), 1);

    // Delivered again: the same rows, still marked; a transfer run leaves them where they are.
    const auto again = RunAgain({"-g", "-z", "-v"});
    EXPECT_THAT(test::LogMessages(again.output), ::testing::Contains("0 Zeitensätze importiert"));
    EXPECT_EQ(db_.value("select count(*) from ZEITDAT where FEHLER = 'ZEIT(5)' and MINUMM in "
                        "('AGES', 'BACKDAY', 'BACKSAME', 'YEAR')"),
              "4");
}

TEST_F(Download, ValuesAreStoredAsTheirTextFormAndNullsOnlyWhereAllowed) {
    const auto r = Run(Reply({
        Zeit("NULLS", R"("2025-10-01 08:00:00")", R"("2025-10-01 09:00:00")",
             R"("TANUMM":null,"OFNUMM":null,"ANUMM":"A1","BEMERKUNG":null,"KENNZEICHEN":"S")"),
        // Nothing of the record before carries over; numbers keep their text; the first of
        // repeated names counts; non-ASCII text survives the Latin-1 column.
        Zeit(
            "VALUES", R"("2025-10-01 08:00:00")", R"("2025-10-01 09:00:00")",
            R"("TANUMM":4711,"OFNUMM":"O\u00c4","ANUMM":null,"BEMERKUNG":"Gr\u00fc\u00dfe \"x\"\nZeile 2",)"
            R"("KENNZEICHEN":"B","TANUMM":"ignored","extra":[1,2])"),
    }));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Zeitdat(), (Rows{
                             {"NULLS", "2025-10-01 00:00:00", "8", "9", "null", "A1", "<NULL>",
                              "null", "S", "<NULL>"},
                             {"VALUES", "2025-10-01 00:00:00", "8", "9", "4711", "<NULL>",
                              "O\xC3\x84", "Gr\u00FC\u00DFe \"x\"\nZeile 2", "B", "<NULL>"},
                         }));
}

// Across downloads a record delivered again replaces its row, as the suite expects; what the
// row held is logged and counted, and a mark it waited with stays.
TEST_F(Download, ARecordDeliveredAgainReplacesItsRowAndKeepsTheErrorMark) {
    db_.exec(
        "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, BEMERKUNG, KENNZEICHEN, FEHLER) "
        "VALUES ('M1', '2025-10-01', 8.0, 9.0, 'ALT', 'alt', 'S', 'ZEIT(3)');\n"
        "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, FEHLER) "
        "VALUES ('M1', '2025-10-01', 13.0, 14.0, 'ANDERS', 'ZEIT(1)');\n");
    const std::string reply = Reply({Zeit(
        "M1", R"("2025-10-01 08:00:00")", R"("2025-10-01 10:00:00")",
        R"("TANUMM":"NEU","OFNUMM":null,"ANUMM":null,"BEMERKUNG":"neu","KENNZEICHEN":null)")});
    const auto r = Run(reply);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Zeitdat(), (Rows{
                             {"M1", "2025-10-01 00:00:00", "8", "10", "NEU", "<NULL>", "<NULL>",
                              "neu", "<NULL>", "ZEIT(3)"},
                             {"M1", "2025-10-01 00:00:00", "13", "14", "ANDERS", "<NULL>", "<NULL>",
                              "<NULL>", "<NULL>", "ZEIT(1)"},
                         }));
    const auto messages = test::LogMessages(r.output);
    EXPECT_THAT(messages,
                ::testing::Contains(
                    "Zeitensatz zeiten[0] (MINUMM M1, 2025-10-01 08:00:00 bis 2025-10-01 10:00:00) "
                    "ersetzt die ZEITDAT-Zeile DATUM 2025-10-01, ANFANG 8 eines früheren Abrufs: "
                    "sie hielt ENDE 9, TANUMM ALT, ANUMM -, OFNUMM -, KENNZEICHEN S, BEMERKUNG "
                    "\"alt\"; ihre Fehlermarke ZEIT(3) bleibt"));
    EXPECT_THAT(messages, ::testing::Contains("1 ZEITDAT-Zeile eines früheren Abrufs ersetzt"));

    // Delivered once more as it is stored: nothing is replaced.
    service_->setReplies({{.path = "getdata4.php", .body = reply}});
    const std::string summary = program_.Directory() + "/s.json";
    const auto again = RunAgain({"-g", "-v", "-summary", summary});
    EXPECT_THAT(test::LogMessages(again.output),
                ::testing::Not(::testing::Contains(::testing::HasSubstr("ersetzt"))));
    EXPECT_EQ(test::ReadJson(summary)["counts"]["recordsReplaced"].GetUint64(), 0u);
}

TEST_F(Download, StartStatesReplaceOnlyThoseMoreThanAMinuteOlder) {
    // The service's LASTTS is 07:00:00 for every employee.
    db_.exec(
        "INSERT INTO MITARBEI (MINUMM, MIZTLASTTS) VALUES ('EQUAL', '2025-10-01 07:00:00');\n"
        "INSERT INTO MITARBEI (MINUMM, MIZTLASTTS) VALUES ('LATER', '2025-10-01 07:00:30');\n"
        "INSERT INTO MITARBEI (MINUMM, MIZTLASTTS) VALUES ('S59', '2025-10-01 06:59:01');\n"
        "INSERT INTO MITARBEI (MINUMM, MIZTLASTTS) VALUES ('S61', '2025-10-01 06:58:59');\n"
        "INSERT INTO MITARBEI (MINUMM, MIZTLASTTS) VALUES ('STAMPNULL', NULL);\n"
        "INSERT INTO MITARBEI (MINUMM, MIZTLASTTS) VALUES ('LASTNULL', NULL);\n");
    const auto mit = [](const std::string& minumm,
                        const std::string& lastts = R"("2025-10-01 07:00:00")") {
        return R"({"LASTTS":)" + lastts + R"(,"MINUMM":")" + minumm +
               R"(","MIARBSTART":"2025-10-01 06:30:00","MITATSTART":null})";
    };
    const auto r = Run(Reply({}, {mit("EQUAL"), mit("LATER"), mit("S59"), mit("S61"),
                                  mit("STAMPNULL"), mit("LASTNULL", "null"), mit("UNKNOWN")}));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // S61, STAMPNULL, and the unknown employee whose update changes no row.
    EXPECT_THAT(test::LogMessages(r.output), ::testing::Contains("3 Mitarbeiterstarts importiert"));
    const Rows rows = db_.rows(
        "select MINUMM, MIARBSTART, MITATSTART, "
        "case when MIZTLASTTS > '2025-10-02' then 'now' else coalesce(cast(MIZTLASTTS as "
        "varchar(30)), 'NULL') end from MITARBEI order by MINUMM");
    EXPECT_EQ(rows, (Rows{
                        {"EQUAL", "<NULL>", "<NULL>", "2025-10-01 07:00:00.0000"},
                        {"LASTNULL", "<NULL>", "<NULL>", "NULL"},
                        {"LATER", "<NULL>", "<NULL>", "2025-10-01 07:00:30.0000"},
                        {"S59", "<NULL>", "<NULL>", "2025-10-01 06:59:01.0000"},
                        {"S61", "2025-10-01 06:30:00", "<NULL>", "now"},
                        {"STAMPNULL", "2025-10-01 06:30:00", "<NULL>", "now"},
                    }));
}

TEST_F(Download, PasswordReplyEndsTheRunAsAFailureWithoutDeleting) {
    test::StandinOptions options;
    options.scenario = Reply({Zeit("M1", R"("2025-10-01 08:00:00")", R"("2025-10-01 09:00:00")")});
    service_ = std::make_unique<test::StandinService>(options);
    const auto r = RunAgain({"-g", "-v"}, "falsch");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_THAT(
        test::LogMessages(r.output),
        ElementsAre("Start GetData", "Passwortfehler", "Exception: Passwortfehler", kPasswordHint));
    EXPECT_EQ(DeleteRequests(), 0);
    EXPECT_EQ(Zeitdat(), Rows{});

    // The error line shows also without -v.
    const auto quiet = RunAgain({"-g"}, "falsch");
    EXPECT_EQ(quiet.exitCode, 3);
    EXPECT_EQ(quiet.output, "Exception: Passwortfehler\r\n" + std::string(kPasswordHint) + "\r\n");
}

// A delete request the service refuses leaves the records on the service, which delivers them
// again: booking them now would book them twice. They stay in ZEITDAT, unbooked.
TEST_F(Download, RefusedDeleteRequestEndsTheRunBeforeTheTransfer) {
    test::StandinOptions options;
    options.scenario = Reply({Zeit("M1", R"("2025-10-01 08:00:00")", R"("2025-10-01 09:00:00")")});
    service_ = std::make_unique<test::StandinService>(options);
    service_->setReplies({{.path = "deldata.php", .body = "Passwortfehler\n"}});
    const auto r = RunAgain({"-g", "-z", "-v"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_THAT(
        test::LogMessages(r.output),
        ElementsAre("Start GetData", "1 Zeitensätze importiert", "0 Mitarbeiterstarts importiert",
                    "Fertig GetData", "Start DelData", "Passwortfehler",
                    "Exception: Passwortfehler (deldata.php)", kPasswordHint));
    EXPECT_EQ(db_.value("select count(*) from ZEITDAT where FEHLER is NULL"), "1");
    EXPECT_EQ(db_.value("select count(*) from ZEITERFA"), "0");
}

// A reply that is not a JSON object with the two arrays is taken as a whole or not at all.
TEST_F(Download, MalformedRepliesFailBeforeTheDeleteRequestAndWriteNothing) {
    const std::string good = Zeit("GOOD", R"("2025-10-01 08:00:00")", R"("2025-10-01 09:00:00")");
    const struct {
        std::string body;
        std::string error;  // the start of the error line
    } cases[] = {
        {"<html>Wartung</html>", "EJsonError: Zeitdaten-Antwort: kein JSON-Dokument"},
        {"Passwortfehler", "EJsonError: Zeitdaten-Antwort: kein JSON-Dokument"},
        {"Passwortfehler\r\n", "EJsonError: Zeitdaten-Antwort: kein JSON-Dokument"},
        {"", "EJsonError: Zeitdaten-Antwort: kein JSON-Dokument"},
        {Reply({good}) + "x", "EJsonError: Zeitdaten-Antwort: kein JSON-Dokument"},
        {"[]",
         "EJsonError: Zeitdaten-Antwort: oberste Ebene: ein Objekt erwartet, gefunden: eine Liste"},
        {R"({"mitzeiten":[]})",
         R"(EJsonError: Zeitdaten-Antwort: oberste Ebene: Schlüssel "zeiten" fehlt)"},
        {R"({"zeiten":[]})",
         R"(EJsonError: Zeitdaten-Antwort: oberste Ebene: Schlüssel "mitzeiten" fehlt)"},
        {R"({"zeiten":{},"mitzeiten":[]})",
         "EJsonError: Zeitdaten-Antwort: zeiten: eine Liste erwartet, gefunden: ein Objekt"},
        {R"({"zeiten":[],"mitzeiten":null})",
         "EJsonError: Zeitdaten-Antwort: mitzeiten: eine Liste erwartet, gefunden: null"},
    };
    service_ = std::make_unique<test::StandinService>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        service_->setReplies({{.path = "getdata4.php", .body = c.body}});
        const auto r = RunAgain();
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_THAT(LastLine(r.output), StartsWith(c.error)) << r.output;
        EXPECT_EQ(DeleteRequests(), 0);
    }
    EXPECT_EQ(Zeitdat(), Rows{});
    EXPECT_TRUE(Quarantined().empty());
}

// One element that cannot be stored as delivered, whether it cannot be read or the database
// refuses one of its values, no longer holds up the others: it is kept aside whole in the
// quarantine file, the others are stored, and the service is told to delete them all.
TEST_F(Download, RecordsThatCannotBeStoredAreKeptAsideAndTheOthersStored) {
    db_.exec(
        "INSERT INTO MITARBEI (MINUMM) VALUES ('M1');\n"
        "CREATE EXCEPTION REFUSED 'vom Trigger abgewiesen';\n"
        "CREATE TRIGGER REFUSE FOR ZEITDAT BEFORE INSERT AS BEGIN IF (NEW.MINUMM = 'TRIG' AND "
        "NEW.ANFANG = 0) THEN EXCEPTION REFUSED; END;\n");
    const std::string bad[] = {
        Zeit("12345678901", R"("2025-10-01 08:00:00")", R"("2025-10-01 09:00:00")"),
        Zeit("KZ", R"("2025-10-01 08:00:00")", R"("2025-10-01 09:00:00")",
             R"("TANUMM":"T1","OFNUMM":null,"ANUMM":null,"BEMERKUNG":"b","KENNZEICHEN":"XY")"),
        Zeit("FEB", R"("2026-02-30 08:00:00")", R"("2026-03-01 09:00:00")"),
        R"({"ANFANG":"2025-10-01 08:00:00","ENDE":"2025-10-01 09:00:00","MINUMM":"MISS"})",
        "[1,2]",
        // Refused on its second day: its first day must not stay behind.
        Zeit("TRIG", R"("2025-10-01 22:00:00")", R"("2025-10-02 06:00:00")"),
    };
    const std::string badStart =
        R"({"LASTTS":"2025-10-01 07:00:00","MINUMM":"12345678901","MIARBSTART":null,)"
        R"("MITATSTART":null})";
    const auto r = Run(Reply(
        {Zeit("GOOD1", R"("2025-10-01 08:00:00")", R"("2025-10-01 09:00:00")"), bad[0], bad[1],
         bad[2], bad[3], bad[4], bad[5],
         Zeit("GOOD2", R"("2025-10-01 22:00:00")", R"("2025-10-02 01:00:00")")},
        {badStart,
         R"({"LASTTS":"2025-10-01 07:00:00","MINUMM":"M1","MIARBSTART":null,"MITATSTART":null})"}));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(db_.rows("select MINUMM, cast(DATUM as char(10)), ANFANG, ENDE, FEHLER from ZEITDAT "
                       "order by MINUMM, DATUM, ANFANG"),
              (Rows{
                  {"GOOD1", "2025-10-01", "8", "9", "<NULL>"},
                  {"GOOD2", "2025-10-01", "22", "24", "<NULL>"},
                  {"GOOD2", "2025-10-02", "0", "1", "<NULL>"},
              }));
    EXPECT_EQ(db_.value("select count(*) from MITARBEI where MIZTLASTTS is not null"), "1");
    EXPECT_EQ(DeleteRequests(), 1);

    const auto kept = Quarantined();
    const std::string path = program_.StateDirectory() + "/quarantaene-17.jsonl";
    const struct {
        const char* where;
        std::string element;
        const char* reason;
    } expected[] = {
        {"zeiten[3]", bad[2], "zeiten[3].ANFANG: '2026-02-30 08:00:00'"},
        {"zeiten[4]", bad[3], "zeiten[4]: Schlüssel \"TANUMM\" fehlt"},
        {"zeiten[5]", bad[4], "zeiten[5]: ein Objekt erwartet, gefunden: eine Liste"},
        {"zeiten[1]", bad[0], "von der Datenbank abgewiesen"},
        {"zeiten[2]", bad[1], "von der Datenbank abgewiesen"},
        {"zeiten[6]", bad[5], "von der Datenbank abgewiesen (DATUM 2025-10-02, ANFANG 0)"},
        {"mitzeiten[0]", badStart, "von der Datenbank abgewiesen"},
    };
    ASSERT_EQ(kept.size(), std::size(expected));
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(expected[i].where);
        EXPECT_EQ(kept[i].where, expected[i].where);
        EXPECT_EQ(kept[i].element, expected[i].element);
        EXPECT_THAT(kept[i].reason, StartsWith(expected[i].reason));
    }
    EXPECT_THAT(kept[5].reason, ::testing::HasSubstr("vom Trigger abgewiesen"));
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const auto messages = test::LogMessages(r.output);
    EXPECT_THAT(messages, ::testing::Contains("2 Zeitensätze importiert"));
    EXPECT_THAT(messages, ::testing::Contains("7 Elemente in Quarantäne: " + path));
    EXPECT_THAT(messages, ::testing::Contains(
                              ::testing::AllOf(StartsWith("Zeitensatz zeiten[6] (MINUMM TRIG, "),
                                               ::testing::EndsWith("; in Quarantäne"))));

    // A link in the file's place is not followed: the run fails before the delete request.
    std::filesystem::rename(path, path + ".alt");
    std::filesystem::create_symlink(path + ".alt", path);
    service_->setReplies({{.path = "getdata4.php", .body = Reply({bad[4]})}});
    const auto linked = RunAgain({"-g", "-v"});
    EXPECT_EQ(linked.exitCode, 3) << linked.output;
    EXPECT_THAT(LastLine(linked.output), ::testing::HasSubstr(path));
    EXPECT_EQ(DeleteRequests(), 1);
    // Put back, the file is used again; the element delivered again already waits there.
    std::filesystem::remove(path);
    std::filesystem::rename(path + ".alt", path);
    const auto again = RunAgain({"-g", "-v"});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(Quarantined().size(), std::size(expected));
    EXPECT_EQ(DeleteRequests(), 2);
}

// Two records of one employee starting in the same minute would share a row: the second would
// overwrite the first. It is kept aside whole instead, named with the record it would have
// overwritten; a record delivered twice in identical form stays one row.
TEST_F(Download, ARecordThatWouldOverwriteAnotherOfTheSameReplyIsKeptAside) {
    const std::string records[] = {
        Zeit("E1", R"("2026-12-07 07:00:20")", R"("2026-12-07 12:00:00")"),
        Zeit("E1", R"("2026-12-07 07:00:00")", R"("2026-12-07 07:00:20")"),
        Zeit("E1", R"("2026-12-07 07:00:20")", R"("2026-12-07 12:00:00")"),
        // A night span whose second day meets a record of that day: kept aside with both days.
        Zeit("E2", R"("2026-12-08 00:00:10")", R"("2026-12-08 01:00:00")"),
        Zeit("E2", R"("2026-12-07 22:00:00")", R"("2026-12-08 03:00:00")"),
        // Trailing blanks do not tell employee numbers apart in the database.
        Zeit("E3", R"("2026-12-07 08:00:00")", R"("2026-12-07 09:00:00")"),
        Zeit("E3 ", R"("2026-12-07 08:00:00")", R"("2026-12-07 10:00:00")"),
    };
    const std::string reply =
        Reply({records[0], records[1], records[2], records[3], records[4], records[5], records[6]});
    const auto r = Run(reply);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const Rows stored = db_.rows(
        "select MINUMM, cast(DATUM as char(10)), ANFANG, ENDE from ZEITDAT order by MINUMM, "
        "DATUM, ANFANG");
    EXPECT_EQ(stored, (Rows{
                          {"E1", "2026-12-07", "7", "12"},
                          {"E2", "2026-12-08", "0", "1"},
                          {"E3", "2026-12-07", "8", "9"},
                      }));
    // The span of no time once rounded (zeiten[1]) meets the other after the records that
    // carry time.
    const auto kept = Quarantined();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].where, "zeiten[4]");
    EXPECT_EQ(kept[0].element, records[4]);
    EXPECT_THAT(kept[0].reason, ::testing::HasSubstr("(DATUM 2026-12-08, ANFANG 0) wie zeiten[3]"));
    EXPECT_EQ(kept[1].where, "zeiten[6]");
    EXPECT_EQ(kept[2].where, "zeiten[1]");
    EXPECT_EQ(kept[2].element, records[1]);
    EXPECT_THAT(kept[2].reason, ::testing::HasSubstr("(DATUM 2026-12-07, ANFANG 7) wie zeiten[0]"));
    const auto messages = test::LogMessages(r.output);
    // The record delivered twice is counted once.
    EXPECT_THAT(messages, ::testing::Contains("3 Zeitensätze importiert"));
    EXPECT_THAT(messages, ::testing::Contains(
                              StartsWith("Zeitensatz zeiten[1] (MINUMM E1, 2026-12-07 07:00:00 "
                                         "bis 2026-12-07 07:00:20): gleicher Mitarbeiter")));
    EXPECT_EQ(DeleteRequests(), 1);

    // The same reply once more (the service kept it): nothing changes in ZEITDAT, and the same
    // records are kept aside again, each waiting in the file once.
    service_->setReplies({{.path = "getdata4.php", .body = reply}});
    const std::string summary = program_.Directory() + "/s.json";
    const auto again = RunAgain({"-g", "-v", "-summary", summary});
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(db_.rows("select MINUMM, cast(DATUM as char(10)), ANFANG, ENDE from ZEITDAT order "
                       "by MINUMM, DATUM, ANFANG"),
              stored);
    EXPECT_EQ(Quarantined().size(), 3u);
    const auto document = test::ReadJson(summary);
    EXPECT_EQ(document["counts"]["recordsReplaced"].GetUint64(), 0u);
    EXPECT_EQ(document["counts"]["recordsQuarantined"].GetUint64(), 3u);
    EXPECT_EQ(document["counts"]["recordsImported"].GetUint64(), 3u);
    EXPECT_EQ(std::string(document["quarantineFile"].GetString()),
              program_.StateDirectory() + "/quarantaene-17.jsonl");
}

// Seventy records of five employees over fourteen days, every fourth one over midnight, written
// in batches: a batch the database refuses (a record of it, here in the middle of one and at the
// start of the next) is written again record by record, records that meet another or cannot be
// split go alone, and everything stored, reported and kept aside is what writing them one by
// one gives, in record order. Record 25 would be cut by the end of the first batch (31 rows
// before it): it goes whole into the next.
TEST_F(Download, ManyRecordsAreWrittenInBatchesWithTheResultsOfOneByOne) {
    db_.exec(
        "CREATE EXCEPTION REFUSED 'vom Trigger abgewiesen';\n"
        "CREATE TRIGGER REFUSE FOR ZEITDAT BEFORE INSERT AS BEGIN IF (NEW.MINUMM = 'B0' AND "
        "((NEW.DATUM = '2026-12-03' AND NEW.ANFANG = 8) OR (NEW.DATUM = '2026-12-07' AND "
        "NEW.ANFANG = 0))) THEN EXCEPTION REFUSED; END;\n"
        // Replaced by records 3, 43, 53 (both days, the first with a mark) and 62.
        "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, BEMERKUNG) "
        "VALUES ('B3', '2026-12-01', 8, 9, 'ALT', 'alt');\n"
        "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, BEMERKUNG) "
        "VALUES ('B3', '2026-12-09', 8, 9, 'ALT', 'alt');\n"
        "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, BEMERKUNG, FEHLER) "
        "VALUES ('B3', '2026-12-11', 22, 23, 'ALT', 'alt', 'ZEIT(3)');\n"
        "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM) "
        "VALUES ('B3', '2026-12-12', 0, 1, 'ALT2');\n"
        "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, BEMERKUNG) "
        "VALUES ('B2', '2026-12-13', 8, 9, 'ALT', 'alt');\n"
        // Records 20 and 60 as they are delivered again: nothing to report.
        "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, OFNUMM, BEMERKUNG) "
        "VALUES ('B0', '2026-12-05', 8, 12, 'T1', 'O1', 'r20');\n"
        "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, OFNUMM, BEMERKUNG) "
        "VALUES ('B0', '2026-12-13', 8, 12, 'T1', 'O1', 'r60');\n");
    struct Span {
        std::string minumm;
        int day;  // of December 2026
        int from;
        int to;  // past 24: on the next day
    };
    std::vector<Span> spans;
    for (int i = 0; i < 70; ++i)
        spans.push_back(i % 4 == 1 ? Span{"B" + std::to_string(i % 5), 1 + i / 5, 22, 26}
                                   : Span{"B" + std::to_string(i % 5), 1 + i / 5, 8, 12});
    spans[40] = {"B0", 9, 12, 8};   // backwards: kept marked
    spans[47] = {"B1", 10, 8, 10};  // the key of record 46, waiting in the same batch
    spans[55] = {"B0", 3, 0, 3};    // the key of record 5's second day, written long before
    const auto at = [](int day, int hour) {
        char text[32];
        std::snprintf(text, sizeof text, "2026-12-%02d %02d:00:00", day + hour / 24, hour % 24);
        return std::string(text);
    };
    std::vector<std::string> zeiten;
    for (std::size_t i = 0; i < spans.size(); ++i)
        zeiten.push_back(Zeit(spans[i].minumm, '"' + at(spans[i].day, spans[i].from) + '"',
                              '"' + at(spans[i].day, spans[i].to) + '"',
                              R"("TANUMM":"T1","OFNUMM":"O1","ANUMM":null,"BEMERKUNG":"r)" +
                                  std::to_string(i) + R"(","KENNZEICHEN":null)"));
    const auto r = Run(Reply(zeiten));
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const std::set<std::size_t> keptAside = {10, 25, 47, 55};
    Rows expected;
    const auto row = [](const std::string& minumm, int day, int from, int to,
                        const std::string& remark, const std::string& mark) {
        char datum[16];
        std::snprintf(datum, sizeof datum, "2026-12-%02d", day);
        return std::vector<std::string>{
            minumm, datum, std::to_string(from), std::to_string(to), "T1", remark, mark};
    };
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const Span& s = spans[i];
        const std::string remark = "r" + std::to_string(i);
        if (keptAside.contains(i))
            continue;
        if (s.to <= 24 || s.from > s.to) {
            expected.push_back(
                row(s.minumm, s.day, s.from, s.to, remark, s.from > s.to ? "ZEIT(5)" : "<NULL>"));
        } else {
            expected.push_back(
                row(s.minumm, s.day, s.from, 24, remark, i == 53 ? "ZEIT(3)" : "<NULL>"));
            expected.push_back(row(s.minumm, s.day + 1, 0, s.to - 24, remark, "<NULL>"));
        }
    }
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        return std::tuple(a[0], a[1], std::stod(a[2])) < std::tuple(b[0], b[1], std::stod(b[2]));
    });
    EXPECT_EQ(db_.rows("select MINUMM, cast(DATUM as char(10)), ANFANG, ENDE, TANUMM, BEMERKUNG, "
                       "FEHLER from ZEITDAT order by MINUMM, DATUM, ANFANG"),
              expected);

    const auto messages = test::LogMessages(r.output);
    EXPECT_THAT(messages, ::testing::Contains("65 Zeitensätze importiert"));
    std::vector<std::string> replaced;
    for (const std::string& m : messages)
        if (m.find(" ersetzt die ZEITDAT-Zeile ") != std::string::npos)
            replaced.push_back(m);
    const std::string held = ", ANUMM -, OFNUMM -, KENNZEICHEN -, BEMERKUNG ";
    EXPECT_THAT(replaced,
                ElementsAre("Zeitensatz zeiten[3] (MINUMM B3, 2026-12-01 08:00:00 bis 2026-12-01 "
                            "12:00:00) ersetzt die ZEITDAT-Zeile DATUM 2026-12-01, ANFANG 8 eines "
                            "früheren Abrufs: sie hielt ENDE 9, TANUMM ALT" +
                                held + "\"alt\"",
                            "Zeitensatz zeiten[43] (MINUMM B3, 2026-12-09 08:00:00 bis 2026-12-09 "
                            "12:00:00) ersetzt die ZEITDAT-Zeile DATUM 2026-12-09, ANFANG 8 eines "
                            "früheren Abrufs: sie hielt ENDE 9, TANUMM ALT" +
                                held + "\"alt\"",
                            "Zeitensatz zeiten[53] (MINUMM B3, 2026-12-11 22:00:00 bis 2026-12-12 "
                            "02:00:00) ersetzt die ZEITDAT-Zeile DATUM 2026-12-11, ANFANG 22 eines "
                            "früheren Abrufs: sie hielt ENDE 23, TANUMM ALT" +
                                held + "\"alt\"; ihre Fehlermarke ZEIT(3) bleibt",
                            "Zeitensatz zeiten[53] (MINUMM B3, 2026-12-11 22:00:00 bis 2026-12-12 "
                            "02:00:00) ersetzt die ZEITDAT-Zeile DATUM 2026-12-12, ANFANG 0 eines "
                            "früheren Abrufs: sie hielt ENDE 1, TANUMM ALT2" +
                                held + "\"\"",
                            "Zeitensatz zeiten[62] (MINUMM B2, 2026-12-13 08:00:00 bis 2026-12-13 "
                            "12:00:00) ersetzt die ZEITDAT-Zeile DATUM 2026-12-13, ANFANG 8 eines "
                            "früheren Abrufs: sie hielt ENDE 9, TANUMM ALT" +
                                held + "\"alt\""));

    // The file in record order: what a replaced row held (retry false) beside the records kept
    // aside, each with the element it stands for.
    std::vector<std::string> lines;
    std::istringstream file(test::ReadFile(program_.StateDirectory() + "/quarantaene-17.jsonl"));
    for (std::string line; std::getline(file, line);) {
        rapidjson::Document d;
        d.Parse(line.c_str(), line.size());
        ASSERT_FALSE(d.HasParseError()) << line;
        lines.push_back(std::string(d["where"].GetString()) +
                        (d["retry"].GetBool() ? " " : " ersetzt ") + d["reason"].GetString());
    }
    EXPECT_THAT(lines,
                ElementsAre(StartsWith("zeiten[3] ersetzt "),
                            StartsWith("zeiten[10] von der Datenbank abgewiesen (DATUM 2026-12-03, "
                                       "ANFANG 8)"),
                            StartsWith("zeiten[25] von der Datenbank abgewiesen (DATUM 2026-12-07, "
                                       "ANFANG 0)"),
                            StartsWith("zeiten[43] ersetzt "),
                            StartsWith("zeiten[47] gleicher Mitarbeiter, Tag und Anfang (DATUM "
                                       "2026-12-10, ANFANG 8) wie zeiten[46]"),
                            StartsWith("zeiten[53] ersetzt "), StartsWith("zeiten[53] ersetzt "),
                            StartsWith("zeiten[55] gleicher Mitarbeiter, Tag und Anfang (DATUM "
                                       "2026-12-03, ANFANG 0) wie zeiten[5]"),
                            StartsWith("zeiten[62] ersetzt ")));

    // Delivered once more without the trigger: a few statement runs for the seventy records,
    // not one or more each.
    db_.exec("DROP TRIGGER REFUSE;\n");
    service_->setReplies({{.path = "getdata4.php", .body = Reply(zeiten)}});
    auto env = service_->clientEnvironment();
    env["ZEITSYNC_STATS"] = "1";
    const auto again = program_.Run({"-g", "-fid", "17", "-pw", "geheim"}, env);
    ASSERT_EQ(again.exitCode, 0) << again.output << again.errors;
    const std::size_t stats = again.errors.find("statements=");
    ASSERT_NE(stats, std::string::npos) << again.errors;
    EXPECT_LT(std::stoi(again.errors.substr(stats + 11)), 20) << again.errors;
}

// Records in the order written: a row that replaces a stored one, a span over two days, a span
// kept marked, a last record; then two start states. M1 and M2 are in MITARBEI, M1 and M9 in
// ZEITDAT already.
class DownloadFaults : public Download {
  protected:
    void SetUp() override {
        db_.exec(
            "CREATE EXCEPTION INJECTED 'eingeschleuster Fehler';\n"
            "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, BEMERKUNG, FEHLER) "
            "VALUES ('M1', '2025-10-01', 8.0, 9.0, 'ALT', 'alt', 'ZEIT(3)');\n"
            "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM) "
            "VALUES ('M9', '2025-09-30', 7.0, 8.0, 'ALT');\n"
            "INSERT INTO MITARBEI (MINUMM, MIZTLASTTS) VALUES ('M1', '2025-10-01 06:00:00');\n"
            "INSERT INTO MITARBEI (MINUMM, MIZTLASTTS) VALUES ('M2', NULL);\n");
        zeitdatBefore_ = Zeitdat();
        mitarbeiBefore_ = Mitarbei();
    }

    static std::string Mit(const std::string& minumm) {
        return R"({"LASTTS":"2025-10-01 07:00:00","MINUMM":")" + minumm +
               R"(","MIARBSTART":"2025-10-01 06:30:00","MITATSTART":null})";
    }

    Rows Mitarbei() const {
        return db_.rows(
            "select MINUMM, MIARBSTART, MITATSTART, coalesce(cast(MIZTLASTTS as varchar(30)), "
            "'NULL') from MITARBEI order by MINUMM");
    }

    Rows Stored() const {
        return db_.rows(
            "select MINUMM, cast(DATUM as char(10)), ANFANG, ENDE, FEHLER from ZEITDAT order by "
            "MINUMM, DATUM, ANFANG");
    }

    const std::string zeiten_[4] = {
        Zeit("M1", R"("2025-10-01 08:00:00")", R"("2025-10-01 10:00:00")"),
        Zeit("M2", R"("2025-10-01 22:00:00")", R"("2025-10-02 06:00:00")"),
        Zeit("BACK", R"("2025-10-02 08:00:00")", R"("2025-10-01 16:00:00")"),
        Zeit("LAST", R"("2025-10-03 08:00:00")", R"("2025-10-03 09:00:00")")};
    const std::string reply_ =
        Reply({zeiten_[0], zeiten_[1], zeiten_[2], zeiten_[3]}, {Mit("M1"), Mit("M2")});
    Rows zeitdatBefore_;
    Rows mitarbeiBefore_;
};

// A fault that is not the record's own (here another user's lock that the write waits for in
// vain, met on the second day of a span) stores nothing of the download and sends no delete
// request, so the service delivers the same records to the next run, which stores them all.
TEST_F(DownloadFaults, AFaultThatIsNotTheRecordsOwnStoresNothingAndDeletesNothing) {
    // An autonomous transaction of the trigger waits for the row the download has just
    // changed: a lock no later statement of the download can release.
    db_.exec(
        "CREATE TRIGGER FAULT_AT FOR ZEITDAT BEFORE INSERT AS BEGIN IF (NEW.MINUMM = 'M2' AND "
        "NEW.ANFANG = 0) THEN IN AUTONOMOUS TRANSACTION DO UPDATE ZEITDAT SET BEMERKUNG = 'x' "
        "WHERE MINUMM = 'M1'; END;\n");
    service_ = std::make_unique<test::StandinService>(test::StandinOptions{.scenario = reply_});
    const auto r = RunAgain();
    EXPECT_EQ(r.exitCode, 75) << r.output;
    EXPECT_THAT(LastLine(r.output),
                StartsWith("EFirebirdError: zeiten[1] (MINUMM M2, DATUM 2025-10-02, ANFANG 0): "));
    EXPECT_THAT(LastLine(r.output), ::testing::HasSubstr("deadlock"));
    EXPECT_THAT(test::LogMessages(r.output),
                ::testing::Not(::testing::Contains(::testing::HasSubstr("importiert"))));
    EXPECT_EQ(DeleteRequests(), 0);
    EXPECT_EQ(Zeitdat(), zeitdatBefore_);
    EXPECT_EQ(Mitarbei(), mitarbeiBefore_);
    EXPECT_TRUE(Quarantined().empty());

    db_.exec("DROP TRIGGER FAULT_AT;\n");
    const auto again = RunAgain();
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(DeleteRequests(), 1);
    EXPECT_EQ(Stored(), (Rows{
                            {"BACK", "2025-10-02", "8", "16", "ZEIT(5)"},
                            {"LAST", "2025-10-03", "8", "9", "<NULL>"},
                            {"M1", "2025-10-01", "8", "10", "ZEIT(3)"},
                            {"M2", "2025-10-01", "22", "24", "<NULL>"},
                            {"M2", "2025-10-02", "0", "6", "<NULL>"},
                            {"M9", "2025-09-30", "7", "8", "<NULL>"},
                        }));
    EXPECT_THAT(Mitarbei(), ElementsAre(ElementsAre("M1", "2025-10-01 06:30:00", "<NULL>",
                                                    ::testing::Not("2025-10-01 06:00:00.0000")),
                                        ElementsAre("M2", "2025-10-01 06:30:00", "<NULL>",
                                                    ::testing::Not("NULL"))));
    EXPECT_TRUE(Quarantined().empty());
}

// The database refuses a record at any of its writes: nothing of that record stays (not the
// first day of a span, not a kept span without its mark), it is kept aside, and the rest of
// the download is stored.
TEST_F(DownloadFaults, ARecordRefusedAtAnyOfItsWritesIsKeptAsideWhole) {
    const struct {
        const char* point;
        const char* trigger;
        const char* kept;
        const char* gone;  // the employee number whose rows must not be there
    } cases[] = {
        {"second day of a span",
         "CREATE TRIGGER FAULT_AT FOR ZEITDAT BEFORE INSERT AS BEGIN IF (NEW.MINUMM = 'M2' AND "
         "NEW.ANFANG = 0) THEN EXCEPTION INJECTED; END;\n",
         "zeiten[1]", "M2"},
        {"mark of a kept span",
         "CREATE TRIGGER FAULT_AT FOR ZEITDAT BEFORE UPDATE AS BEGIN IF (NEW.FEHLER = "
         "'ZEIT(5)') THEN EXCEPTION INJECTED; END;\n",
         "zeiten[2]", "BACK"},
        {"last time record",
         "CREATE TRIGGER FAULT_AT FOR ZEITDAT BEFORE INSERT AS BEGIN IF (NEW.MINUMM = 'LAST') "
         "THEN EXCEPTION INJECTED; END;\n",
         "zeiten[3]", "LAST"},
        {"last start state",
         "CREATE TRIGGER FAULT_AT FOR MITARBEI BEFORE UPDATE AS BEGIN IF (NEW.MINUMM = 'M2') "
         "THEN EXCEPTION INJECTED; END;\n",
         "mitzeiten[1]", ""},
    };
    const std::string quarantine = program_.StateDirectory() + "/quarantaene-17.jsonl";
    service_ = std::make_unique<test::StandinService>();
    // Served again after every delete request.
    service_->setReplies({{.path = "getdata4.php", .body = reply_}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point);
        db_.exec(c.trigger);
        const auto r = RunAgain();
        EXPECT_EQ(r.exitCode, 0) << r.output;
        const auto kept = Quarantined();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].where, c.kept);
        EXPECT_THAT(kept[0].reason, ::testing::HasSubstr("eingeschleuster Fehler"));
        const Rows rows = Stored();
        for (const auto& row : rows)
            EXPECT_NE(row[0], c.gone);
        EXPECT_EQ(rows.size(), std::string(c.gone) == "M2"   ? 4u
                               : std::string(c.gone).empty() ? 6u
                                                             : 5u);
        EXPECT_EQ(Mitarbei()[1][3] == "NULL", std::string(c.gone).empty());

        db_.exec(
            "DROP TRIGGER FAULT_AT;\nDELETE FROM ZEITDAT;\n"
            "UPDATE MITARBEI SET MIARBSTART = NULL, MIZTLASTTS = NULL;\n"
            "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, BEMERKUNG, FEHLER) "
            "VALUES ('M1', '2025-10-01', 8.0, 9.0, 'ALT', 'alt', 'ZEIT(3)');\n"
            "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM) "
            "VALUES ('M9', '2025-09-30', 7.0, 8.0, 'ALT');\n");
        std::filesystem::remove(quarantine);
    }
}

// Outside a unit of work every row would be committed on its own, and a fault halfway would
// leave part of a download stored while the service still holds all of it.
TEST(DownloadWrites, RefuseToRunOutsideAUnitOfWork) {
    const test::TestDatabase db;
    fb::Connection connection;
    db.configure(connection);
    const fb::Connection::Scope connected(connection);
    const std::string text =
        Reply({Zeit("E1", R"("2026-12-07 08:00:00")", R"("2026-12-07 09:00:00")")},
              {R"({"MINUMM":"E1","MIARBSTART":null,"MITATSTART":null,"LASTTS":null})"});
    const DownloadReply reply = DownloadReply::Read(text);
    zs::ZeitDatWriter writer(connection);
    Quarantine quarantaene(17);

    EXPECT_THROW(writer.WriteTimeRecords(reply.zeiten, text, quarantaene), EDatabaseError);
    EXPECT_THROW(writer.WriteStartStates(reply.mitzeiten, text, quarantaene), EDatabaseError);
    EXPECT_EQ(db.value("select count(*) from ZEITDAT"), "0");

    fb::Transaction work(connection);
    EXPECT_EQ(writer.WriteTimeRecords(reply.zeiten, text, quarantaene).imported, 1u);
    work.commit();
    EXPECT_EQ(db.value("select count(*) from ZEITDAT"), "1");
    EXPECT_TRUE(quarantaene.empty());
}

// The attachment is shut down from outside while the download writes: a fault of no record,
// so nothing is kept aside, the write fails naming the record it met, and nothing is stored.
TEST(DownloadWrites, ALostConnectionKeepsNothingAsideAndStoresNothing) {
    const test::TestDatabase db;
    fb::Connection connection;
    db.configure(connection);
    fb::Connection other;
    db.configure(other);
    other.connect();
    fb::Query shutDown(other, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID");
    const std::string text =
        Reply({Zeit("E1", R"("2026-12-07 08:00:00")", R"("2026-12-07 09:00:00")"),
               Zeit("E2", R"("2026-12-07 22:00:00")", R"("2026-12-08 09:00:00")")});
    const DownloadReply reply = DownloadReply::Read(text);
    Quarantine quarantaene(17);
    {
        const fb::Connection::Scope connected(connection);
        fb::Query id(connection, "select CURRENT_CONNECTION from RDB$DATABASE");
        id.open();
        shutDown.setInteger("ID", id.field(std::size_t{0}).asInteger());
        id.close();
        zs::ZeitDatWriter writer(connection);
        fb::Transaction work(connection);
        shutDown.execute();
        try {
            writer.WriteTimeRecords(reply.zeiten, text, quarantaene);
            ADD_FAILURE() << "the write ended as a success";
        } catch (const EFirebirdError& e) {
            EXPECT_EQ(e.fault(), DatabaseFault::ConnectionLost) << e.what();
            EXPECT_THAT(e.what(), StartsWith("zeiten[0] (MINUMM E1")) << e.what();
        }
    }
    other.disconnect();
    EXPECT_TRUE(quarantaene.empty());
    EXPECT_EQ(db.value("select count(*) from ZEITDAT"), "0");
}

}  // namespace
}  // namespace zs
