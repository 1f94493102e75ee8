// The local stand-in for the web service, exercised through the program's HTTP client. The
// download and upload tests rely on it answering as the service does.

#include <gtest/gtest.h>

#include "platform/http/HttpClient.h"
#include "platform/run/Errors.h"
#include "support/StandinService.h"

namespace zs {
namespace {

using test::OpensslDigest;
using test::StandinService;

// Two times and one employee start, which is why the accepted delete below reports 2 and 1.
constexpr const char* kScenario =
    R"({"zeiten":[{"MINUMM":"7","ANFANG":"2025-10-01 07:00:00"},{"MINUMM":"8"}],)"
    R"("mitzeiten":[{"MINUMM":"7"}]})";

HttpClient ClientFor(const StandinService& service) {
    return HttpClient(HttpClientOptions{"Orvex_Horlamo", "*/*", service.caFile()});
}

TEST(HttpStandin, ChecksFirmAndDigestBeforeServingTheScenario) {
    StandinService service({.scenario = kScenario});
    HttpClient http = ClientFor(service);
    const std::string digest = service.expectedDigest();
    struct Case {
        std::string query;
        bool accepted;
    };
    // Only FID 17 with the whole expected digest is let through. A leading zero, a digest one
    // character short, the digest of another password, a missing PWH or an empty query each get
    // the password error.
    const Case cases[] = {
        {"FID=17&PWH=" + digest, true},
        {"FID=18&PWH=" + digest, false},
        {"FID=017&PWH=" + digest, false},
        {"FID=17&PWH=" + digest.substr(1), false},
        {"FID=17&PWH=" + OpensslDigest("Geheim"), false},
        {"FID=17&PWH=*" + std::string(40, '0'), false},
        {"FID=17", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(http.get(service.baseUrl() + "getdata4.php?" + c.query),
                  c.accepted ? kScenario : "Passwortfehler\n");
    }
}

TEST(HttpStandin, DeleteEmptiesTheTimesOnlyForTheRightDigest) {
    StandinService service({.scenario = kScenario});
    HttpClient http = ClientFor(service);
    const std::string query = "?FID=17&PWH=" + service.expectedDigest();

    // A wrong digest changes nothing: the next read still returns the whole scenario.
    EXPECT_EQ(http.get(service.baseUrl() + "deldata.php?FID=17&PWH=" + OpensslDigest("x")),
              "Passwortfehler\n");
    EXPECT_EQ(http.get(service.baseUrl() + "getdata4.php" + query), kScenario);
    EXPECT_EQ(http.get(service.baseUrl() + "deldata.php" + query),
              "OK: 2 Zeiten und 1 Mitarbeiterstarts gelöscht");
    EXPECT_EQ(http.get(service.baseUrl() + "getdata4.php" + query),
              R"({"zeiten":[],"mitzeiten":[]})");
}

TEST(HttpStandin, KeepsTheLastAcceptedUpload) {
    StandinService service;
    HttpClient http = ClientFor(service);
    const std::string url = service.baseUrl() + "syncdata3.php";
    // Inserts FirmenID as written, so firm "17" gives a JSON number and "\"17\"" gives a JSON
    // string.
    auto document = [](const std::string& firm, const std::string& digest, int employees) {
        std::string list;
        for (int i = 0; i < employees; ++i)
            list += std::string(i ? "," : "") + R"({"Numm": ")" + std::to_string(i) + "\"}";
        return R"({"FirmenID": )" + firm + R"(,"Passwort": ")" + digest + R"(","mitarbeiter": [)" +
               list + R"(],"tat": [],"auftraege": []})";
    };

    const std::string good = document("17", service.expectedDigest(), 3);
    // The reply counts the employees, activities and orders of the accepted document.
    EXPECT_EQ(http.post(url, good), "OK\nMitarbeiter: 3\nTätigkeiten: 0\nAufträge: 0\n");
    EXPECT_EQ(http.post(url, document("17", OpensslDigest("falsch"), 1)), "Passwortfehler\n");
    // The firm sent as a string is refused, although its digest is right.
    EXPECT_EQ(http.post(url, document("\"17\"", service.expectedDigest(), 1)), "Passwortfehler\n");
    // Refused uploads leave the stored document as it was.
    EXPECT_EQ(service.lastUpload(), good);
    // A document that is not valid JSON is answered with status 400, which the client raises as
    // EHttpError, and it is not stored either.
    try {
        http.post(url, "{\"FirmenID\": 17,");
        ADD_FAILURE() << "a broken document was accepted";
    } catch (const EHttpError& e) {
        EXPECT_EQ(e.status(), 400);
    }
    EXPECT_EQ(service.lastUpload(), good);
}

TEST(HttpStandin, DigestOfAPasswordBeyondAsciiUsesWindows1252) {
    // "Ω" has no place in Windows-1252 and travels as "?".
    StandinService service({.password = "Grüße€Ω"});
    HttpClient http = ClientFor(service);
    // The expected digest is taken over the Windows-1252 bytes of the password, with the
    // unmappable character replaced by a question mark; a match returns the empty scenario.
    EXPECT_EQ(http.get(service.baseUrl() + "getdata4.php?FID=17&PWH=" +
                       OpensslDigest("Gr\xFC\xDF"
                                     "e\x80?")),
              R"({"zeiten":[],"mitzeiten":[]})");
}

TEST(HttpStandin, ReplyRulesReplaceOrDressTheAnswer) {
    StandinService service;
    HttpClient http = ClientFor(service);
    const std::string query = "?FID=17&PWH=" + service.expectedDigest();

    // A rule with a status or body answers alone: the times are not deleted.
    service.setReplies({{.path = "deldata.php", .status = 500}});
    EXPECT_THROW(http.get(service.baseUrl() + "deldata.php" + query), EHttpError);
    // A rule for another method or path leaves the request alone.
    service.setReplies({{.path = "getdata4.php", .method = "POST", .status = 500},
                        {.path = "deldata.php", .status = 500}});
    // Only a GET to getdata4.php is sent, so neither rule applies.
    EXPECT_EQ(http.get(service.baseUrl() + "getdata4.php" + query),
              R"({"zeiten":[],"mitzeiten":[]})");
    // A rule without either keeps the service's answer and changes only how it is sent.
    service.setReplies({{.path = "getdata4.php", .charset = "iso-8859-1", .bom = true}});
    // The three BOM bytes come first, read back as three Latin-1 characters because the reply is
    // declared iso-8859-1.
    EXPECT_EQ(http.get(service.baseUrl() + "getdata4.php" + query),
              "ï»¿{\"zeiten\":[],\"mitzeiten\":[]}");
    // A rule with only a hold and no path matches every request and only delays the answer.
    service.setReplies({{.holdMs = 50}});
    EXPECT_EQ(http.get(service.baseUrl() + "getdata4.php" + query),
              R"({"zeiten":[],"mitzeiten":[]})");
    service.clearReplies();
    // Without rules deldata.php runs; the service had no scenario, so it deletes nothing.
    EXPECT_EQ(http.get(service.baseUrl() + "deldata.php" + query),
              "OK: 0 Zeiten und 0 Mitarbeiterstarts gelöscht");
}

TEST(HttpStandin, RecordsEveryRequestAndStopsCleanly) {
    StandinService service;
    HttpClient http = ClientFor(service);
    EXPECT_THROW(http.get(service.baseUrl() + "unbekannt.php?a=1&b=%2F"), EHttpError);
    EXPECT_THROW(http.post(service.baseUrl() + "getdata4.php", "x"), EHttpError);

    // Both failed requests are still recorded, the path with its leading slash and the query still
    // percent-encoded.
    const auto sent = service.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].path, "/unbekannt.php");
    EXPECT_EQ(sent[0].query, "a=1&b=%2F");
    EXPECT_EQ(sent[1].method, "POST");
    EXPECT_EQ(sent[1].body, "x");
    // Header lookup ignores case, and the peer address is not offered as a header.
    EXPECT_EQ(sent[1].header("content-length"), "1");
    EXPECT_EQ(sent[1].header("REMOTE_ADDR"), std::nullopt);
    // A stop after these requests returns 0.
    EXPECT_EQ(service.stop(), 0);
}

}  // namespace
}  // namespace zs
