/*
 * Tests how the sync document is built and uploaded: the JSON quoting and date helpers, the
 * document read from the employee, activity and order tables, and the upload step of a real
 * program run against the local StandinService. Both fixtures load the same kMasterData, and the
 * expected fragments below serve two checks: the string BuildSyncData returns, and the request
 * body the service records. SyncDocument calls UploadDocument on a direct connection. UploadRun
 * starts the installed program with switches and environment, then checks its exit code, its
 * console log lines and the requests the service saw.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <sstream>

#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbField.h"
#include "platform/run/Errors.h"
#include "platform/text/DateTime.h"
#include "support/InstalledProgram.h"
#include "support/StandinService.h"
#include "support/TestDatabase.h"
#include "sync/upload/UploadDocument.h"

namespace zs {
namespace {

// The line after the error line of a run the service refused.
constexpr const char* kPasswordHint =
    "Hinweis: Der Dienst kennt FirmenID 17 mit diesem Passwort nicht: FirmenID mit -fid, "
    "Passwort mit -pw, ZEITSYNC_PASSWORD oder ZEITSYNC_PASSWORD_FILE angeben";

using test::OpensslDigest;
using test::StandinService;

// Eligible and ineligible rows of the three lists. Employees are sorted as text ("10" before
// "2"); activities and orders come in the order the database delivers them.
constexpr const char* kMasterData = R"(
INSERT INTO MITARBEI (MINUMM, MINAME, MIONLINEZEIT, MIAUSTR, MIARBSTART, MITATSTART, MIZTLASTTS) VALUES ('2', 'Er sagt "Hallo"/' || ASCII_CHAR(9) || 'C:\Daten' || ASCII_CHAR(10) || 'Ende', 1, NULL, '2025-10-01 07:05:09', '2025-10-01 07:30:00.4', '2025-10-01 07:30:01');
INSERT INTO MITARBEI (MINUMM, MINAME, MIONLINEZEIT, MIAUSTR, MIARBSTART, MITATSTART, MIZTLASTTS) VALUES ('1', NULL, 1, '2999-12-31', NULL, NULL, NULL);
INSERT INTO MITARBEI (MINUMM, MINAME, MIONLINEZEIT, MIAUSTR, MIARBSTART, MITATSTART, MIZTLASTTS) VALUES ('10', 'Müller', 1, NULL, NULL, NULL, '2025-09-30 00:00:00');
INSERT INTO MITARBEI (MINUMM, MINAME, MIONLINEZEIT, MIAUSTR) VALUES ('4', 'Ausgetreten', 1, '2000-01-01');
INSERT INTO MITARBEI (MINUMM, MINAME, MIONLINEZEIT, MIAUSTR) VALUES ('5', 'Nicht online', 0, NULL);
INSERT INTO MITARBEI (MINUMM, MINAME, MIONLINEZEIT, MIAUSTR) VALUES ('6', 'Ohne Angabe', NULL, NULL);
INSERT INTO MITARBEI (MINUMM, MINAME, MIONLINEZEIT, MIAUSTR) VALUES ('7', 'Zwei', 2, NULL);
INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT) VALUES ('100', 'Montage/Aufbau', 'S', '100', 1);
INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT) VALUES ('101', 'Unterart', 'S', '100', 1);
INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT) VALUES ('102', 'Ohne Rahmen', 'S', NULL, 1);
INSERT INTO TAETIGKE (TANUMM, TANAME, TATART, TARMTAT, TAONLINEZEIT) VALUES ('103', 'Nicht online', 'S', '103', 0);
INSERT INTO AUFTRAG (ANUMM, AOFNUMM, AKDNUMM, ASGEGENST, ASABGESCHL, ASFERTABG) VALUES ('A1', 'O1', 'K1', 'Küche "Eiche"', NULL, NULL);
INSERT INTO AUFTRAG (ANUMM, AOFNUMM, AKDNUMM, ASGEGENST, ASABGESCHL, ASFERTABG) VALUES ('A2', NULL, NULL, NULL, NULL, '2025-09-30');
INSERT INTO AUFTRAG (ANUMM, AOFNUMM, AKDNUMM, ASGEGENST, ASABGESCHL, ASFERTABG) VALUES ('A3', 'O3', 'K3', 'Treppe', '2025-09-30', NULL);
INSERT INTO AUFTRAG (ANUMM, AOFNUMM, AKDNUMM, ASGEGENST, ASABGESCHL, ASFERTABG) VALUES ('A4', 'O4', 'K4', 'Fenster/Tür', NULL, NULL);
)";

// The document opens with the firm id as a bare number and the password only as its OpensslDigest.
// The trailing comma lets the three lists follow directly.
std::string Head() {
    return R"({"FirmenID": 17,"Passwort": ")" + OpensslDigest("geheim") + R"(",)";
}

const std::string kEmployees =
    R"("mitarbeiter": [)"
    R"({"Numm": "1","Name": "","Arbst": null,"Tatst": null,"TS": null},)"
    R"({"Numm": "10","Name": "Müller","Arbst": null,"Tatst": null,"TS": "2025-09-30 00:00:00"},)"
    R"({"Numm": "2","Name": "Er sagt \"Hallo\"\/C:\\Daten\nEnde","Arbst": "2025-10-01 07:05:09",)"
    R"("Tatst": "2025-10-01 07:30:00","TS": "2025-10-01 07:30:01"}],)";
// Only activity 100 is expected: 101 points to another TARMTAT, 102 has none, and 103 is not
// online.
const std::string kActivities = R"("tat": [{"Numm": "100","Name": "Montage\/Aufbau","Art": "S"}],)";
// Keys come in the order Of, A, Ge, Kd, and NULL texts (see A2) become "". A3 never appears
// because ASABGESCHL is set.
const std::string kOrderA1 = R"({"Of": "O1","A": "A1","Ge": "Küche \"Eiche\"","Kd": "K1"})";
const std::string kOrderA2 = R"({"Of": "","A": "A2","Ge": "","Kd": ""})";
const std::string kOrderA4 = R"({"Of": "O4","A": "A4","Ge": "Fenster\/Tür","Kd": "K4"})";

// With the flag false, A2 is listed although its ASFERTABG is set.
std::string FullDocument() {
    return Head() + kEmployees + kActivities + R"("auftraege": [)" + kOrderA1 + "," + kOrderA2 +
           "," + kOrderA4 + "]}";
}

// Differs from FullDocument only by dropping A2, the one order with ASFERTABG set and ASABGESCHL
// empty.
std::string DocumentOhneFertigungAbgeschl() {
    return Head() + kEmployees + kActivities + R"("auftraege": [)" + kOrderA1 + "," + kOrderA4 +
           "]}";
}

TEST(JsonQuote, EscapesQuotesSlashesBackslashesAndControlCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("")"},
        {"Beispiel", R"("Beispiel")"},
        {R"(a"b/c)", R"("a\"b\/c")"},
        {R"(C:\Daten\)", R"("C:\\Daten\\")"},
        {R"(\")", R"("\\\"")"},
        {"//", R"("\/\/")"},
        {"a\tb\t", R"("ab")"},
        {"Zeile 1\r\nZeile 2\n", R"("Zeile 1\r\nZeile 2\n")"},
        {std::string("\x01\x1F\x00x", 4), R"("\u0001\u001f\u0000x")"},
        {"Müller & Söhne €\x7F", "\"Müller & Söhne €\x7F\""},
    };
    for (const auto& [value, quoted] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(UploadDocument::JsonQuote(value), quoted);
        // A JSON reader gets the value back, without its tabs.
        const std::string json = "[" + UploadDocument::JsonQuote(value) + "]";
        rapidjson::Document doc;
        doc.Parse(json.c_str(), json.size());
        ASSERT_FALSE(doc.HasParseError()) << json;
        std::string expected = value;
        // The expected value loses its tabs, because JsonQuote drops them rather than escaping
        // them.
        std::erase(expected, '\t');
        EXPECT_EQ(std::string(doc[0].GetString(), doc[0].GetStringLength()), expected);
    }
}

// A NULL field gives a bare null, and any date gives quoted text to the second. The 400 ms case
// shows the fraction is cut, and the midnight case shows a date without time still carries
// 00:00:00.
TEST(JsonDateTime, NullBareOrSecondsInQuotes) {
    const std::string name = "TS";
    const TDateTime day = EncodeDate(2025, 10, 1);
    const std::pair<fb::Value, std::string> cases[] = {
        {fb::Value::null(), "null"},
        {fb::Value::dateTime(day + EncodeTime(7, 5, 9, 0)), R"("2025-10-01 07:05:09")"},
        {fb::Value::dateTime(day + EncodeTime(23, 59, 59, 400)), R"("2025-10-01 23:59:59")"},
        {fb::Value::dateTime(day), R"("2025-10-01 00:00:00")"},
        {fb::Value::dateTime(EncodeDate(2024, 2, 29) + EncodeTime(12, 0, 0, 0)),
         R"("2024-02-29 12:00:00")"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(UploadDocument::JsonDateTime(fb::Field(&value, &name, false)), text);
}

// Members are built in declaration order. The database must exist before the connection is
// configured, and the connection before the document that takes it in its constructor.
class SyncDocument : public ::testing::Test {
  protected:
    SyncDocument() { db.configure(connection); }
    test::TestDatabase db;
    fb::Connection connection;
    UploadDocument document{connection};
};

// With empty tables each list is just its brackets, while the separators and the head stay the
// same. BuildSyncData leaves the connection closed afterwards.
TEST_F(SyncDocument, EmptyListsAreTheBracketsAlone) {
    EXPECT_EQ(document.BuildSyncData(17, "geheim", false),
              Head() + R"("mitarbeiter": [],"tat": [],"auftraege": []})");
    EXPECT_FALSE(connection.connected());
}

TEST_F(SyncDocument, ListsHoldTheEligibleRowsEscaped) {
    db.exec(kMasterData);
    EXPECT_EQ(document.BuildSyncData(17, "geheim", false), FullDocument());
    EXPECT_FALSE(connection.connected());

    // The same data with the flag true drops the finished-but-not-closed order A2, and no other
    // row.
    EXPECT_EQ(document.BuildSyncData(17, "geheim", true), DocumentOhneFertigungAbgeschl());
}

// Dropping AUFTRAG makes the order query fail after the other two lists. The EDatabaseError must
// name the table, and the connection must still end up closed.
TEST_F(SyncDocument, ReadingErrorClosesTheConnection) {
    db.exec("DROP TABLE AUFTRAG;");
    try {
        document.BuildSyncData(17, "geheim", false);
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("AUFTRAG"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(connection.connected());
}

// ---- The upload step of a real run against the stand-in ----------------------------------

class UploadRun : public ::testing::Test {
  protected:
    // UploadRun gives each test its own database with the master data. The program is built from
    // db.path(), so db is declared first.
    UploadRun() { db.exec(kMasterData); }

    // Firm id and password are appended after the caller's switches, and the locale is fixed, so
    // every run differs only in what the test passes.
    test::ProcessResult Run(std::vector<std::string> switches,
                            std::map<std::string, std::string> env) {
        switches.insert(switches.end(), {"-fid", "17", "-pw", "geheim"});
        env["LC_ALL"] = "C.UTF-8";
        return program.Run(switches, env);
    }
    // By default the program is pointed at the running service through its client environment.
    test::ProcessResult Run(std::vector<std::string> switches) {
        return Run(std::move(switches), service.clientEnvironment());
    }

    test::TestDatabase db;
    test::InstalledProgram program{db.path()};
    StandinService service;
};

// The two cases differ only by -oFertAbg, which turns "Aufträge: 3" into 2 and drops A2 from the
// body. The body must match the expected document byte for byte, with no Content-Type header.
TEST_F(UploadRun, PostsTheDocumentAndLogsTheReplyLineByLine) {
    const struct {
        std::vector<std::string> switches;
        std::string document;
        std::string orders;
    } cases[] = {
        {{"-s", "-v"}, FullDocument(), "Aufträge: 3"},
        {{"-s", "-v", "-oFertAbg"}, DocumentOhneFertigungAbgeschl(), "Aufträge: 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches.back());
        // Requests are counted from here, so the first case's POST does not satisfy the second
        // case's check.
        const auto before = service.requests().size();
        const auto r = Run(c.switches);
        EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
        EXPECT_EQ(test::LogMessages(r.output),
                  (std::vector<std::string>{"Start SyncData", "OK", "Mitarbeiter: 3",
                                            "Tätigkeiten: 1", c.orders, "Fertig SyncData"}))
            << r.output;

        const auto sent = service.requests();
        ASSERT_EQ(sent.size(), before + 1);
        const auto& post = sent.back();
        EXPECT_EQ(post.method, "POST");
        EXPECT_EQ(post.path, "/syncdata3.php");
        EXPECT_EQ(post.query, "");
        EXPECT_EQ(post.version, "HTTP/1.0");
        EXPECT_EQ(post.tls, "TLSv1.2");
        EXPECT_EQ(post.header("User-Agent"), "Orvex_Horlamo");
        EXPECT_EQ(post.header("Accept"), "*/*");
        EXPECT_EQ(post.header("Content-Type"), std::nullopt);
        EXPECT_EQ(post.body, c.document);
        EXPECT_EQ(service.lastUpload(), c.document);
    }
}

// Without -v a successful run prints nothing, yet the full document still reaches the service.
TEST_F(UploadRun, WithoutVerboseNothingIsShown) {
    const auto r = Run({"-s"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(service.lastUpload(), FullDocument());
}

// A 302 with a Location header is not followed but ends the run like a 404 (exit 3). Only the 500
// gives 75. lastUpload stays empty because every reply was replaced.
TEST_F(UploadRun, FailedReplyEndsTheRunWithTheStatusLine) {
    // A server error may pass by itself (exit code 75); the others need a person.
    const struct {
        int status;
        const char* errorLine;
        int exitCode;
    } cases[] = {
        {404, "EHttpError: HTTP/1.1 404 Not Found", 3},
        {302, "EHttpError: HTTP/1.1 302 Found", 3},
        {500, "EHttpError: HTTP/1.1 500 Internal Server Error", 75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        service.setReplies({{.path = "syncdata3.php",
                             .status = c.status,
                             .body = "Fehler\n",
                             .location = service.baseUrl() + "syncdata3.php"}});
        const auto r = Run({"-s", "-v"});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(test::LogMessages(r.output),
                  (std::vector<std::string>{"Start SyncData", c.errorLine}))
            << r.output;
    }
    EXPECT_EQ(service.lastUpload(), "");
}

// The service's answer to a wrong firm id or password: the master data did not arrive, and the
// run must say so; the download that would follow does not start.
TEST_F(UploadRun, PasswordReplyEndsTheRunAsAFailure) {
    // The reply is recognised with LF, CRLF or no line end. Even with -g the run stops after the
    // one upload request. Four log lines come back, ending in the error line and the hint.
    for (const char* body : {"Passwortfehler\n", "Passwortfehler\r\n", "Passwortfehler"}) {
        SCOPED_TRACE(body);
        service.setReplies({{.path = "syncdata3.php", .body = body}});
        const auto before = service.requests().size();
        const auto r = Run({"-s", "-g", "-v"});
        EXPECT_EQ(r.exitCode, 3);
        const auto messages = test::LogMessages(r.output);
        ASSERT_EQ(messages.size(), 4u) << r.output;
        EXPECT_EQ(messages.front(), "Start SyncData");
        EXPECT_EQ(messages[2], "Exception: Passwortfehler (syncdata3.php)");
        EXPECT_EQ(messages[3], kPasswordHint);
        EXPECT_EQ(service.requests().size(), before + 1);
    }
    // The stand-in's own answer to a wrong password.
    service.clearReplies();
    // Here the service itself refuses the wrong password. Without -v only the error line and the
    // hint are printed, each ending in CRLF.
    const auto r = program.Run({"-s", "-fid", "17", "-pw", "falsch"}, [&] {
        auto env = service.clientEnvironment();
        env["LC_ALL"] = "C.UTF-8";
        return env;
    }());
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.output, "Exception: Passwortfehler (syncdata3.php)\r\n" +
                            std::string(kPasswordHint) + "\r\n");
}

// Each case must fail with exit 3 and log exactly `lines` messages, where messages[1] starts with
// the curl error. An empty ZEITSYNC_CA_FILE leaves the service's self-signed certificate
// unverified and refused.
TEST_F(UploadRun, TransportFailureEndsTheRunWithCurlsMessage) {
    const std::string http = "http://127.0.0.1:" + std::to_string(service.port()) + "/";
    const struct {
        const char* name;
        std::map<std::string, std::string> env;
        const char* errorLineStart;
        std::size_t lines;  // with the hint, if any
    } cases[] = {
        {"untrusted certificate",
         {{"ZEITSYNC_SERVICE_URL", service.baseUrl()}, {"ZEITSYNC_CA_FILE", ""}},
         "ECurlError: SSL certificate problem: self-signed certificate",
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = Run({"-s", "-v"}, c.env);
        EXPECT_EQ(r.exitCode, 3);
        const auto messages = test::LogMessages(r.output);
        ASSERT_EQ(messages.size(), c.lines) << r.output;
        EXPECT_EQ(messages.front(), "Start SyncData");
        EXPECT_EQ(messages[1].rfind(c.errorLineStart, 0), 0u) << r.output;
    }
    // An address in the clear is refused with the other settings, before the upload starts.
    const auto plain = Run({"-s", "-v"}, {{"ZEITSYNC_SERVICE_URL", http}});
    EXPECT_EQ(plain.exitCode, 3);
    EXPECT_EQ(plain.output,
              "Exception: ZEITSYNC_SERVICE_URL ist keine https-Adresse mit \"/\" am "
              "Ende: " +
                  http + "\r\n");
    EXPECT_TRUE(service.requests().empty());

    // The environment is taken before stop, so the run aims at the same address with nothing
    // listening there. That refusal exits with 75, not 3.
    const auto env = service.clientEnvironment();
    service.stop();
    // A service that is down may be up for the next run; the hint says what to check else.
    const auto r = Run({"-s", "-v"}, env);
    EXPECT_EQ(r.exitCode, 75);
    const auto messages = test::LogMessages(r.output);
    ASSERT_GE(messages.size(), 2u) << r.output;
    // The curl error is the second-to-last message because the hint comes after it.
    EXPECT_THAT(messages[messages.size() - 2],
                ::testing::StartsWith("ECurlError: Failed to connect to 127.0.0.1"));
    EXPECT_THAT(messages.back(), ::testing::StartsWith("Hinweis: Der Dienst https://127.0.0.1:"));
}

}  // namespace
}  // namespace zs
