/*
 * Tests TdmMain's static text helpers and its two service requests, the latter against a local
 * StandinService that records every request it gets. The helpers are checked on fixed input and
 * output pairs, and JsonQuote's output is also parsed back with rapidjson. For the request tests,
 * ScopedEnv sets ZEITSYNC_SERVICE_URL and ZEITSYNC_CA_FILE before a TdmMain is built and
 * Initialize is called. The tests then read the recorded requests from the service.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <optional>

#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/FbField.h"
#include "support/StandinService.h"
#include "sync/DMain.h"

namespace zs {
namespace {

using test::OpensslDigest;
using test::StandinService;

// Sets environment variables for the life of the object (TdmMain reads them).
class ScopedEnv {
  public:
    // Saves each variable's prior value, or nullopt when it was unset, before overwriting it, so
    // the destructor can put it back. A nullopt value unsets the variable.
    ScopedEnv(std::initializer_list<std::pair<std::string, std::optional<std::string>>> vars) {
        for (const auto& [name, value] : vars) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            Set(name, value);
        }
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_)
            Set(name, value);
    }

  private:
    // The overwrite flag 1 replaces a value that is already set.
    static void Set(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(PasswordHash, IsDoubleSha1OverWindows1252BytesInUpperCaseHex) {
    const std::pair<std::string, std::string> cases[] = {
        {"geheim", "geheim"},
        {"Pass wort;\"1\"", "Pass wort;\"1\""},
        {"Grüße€",
         "Gr\xFC\xDF"
         "e\x80"},
        // Characters that Windows-1252 lacks are hashed as "?".
        {"Ω1", "?1"},
        {"日本", "??"},
    };
    for (const auto& [password, bytes] : cases) {
        const std::string hash = TdmMain::PasswordHash(password);
        // OpensslDigest's text carries a leading '*' that PasswordHash leaves off. The regex pins
        // exactly 40 upper-case hex digits with no prefix.
        EXPECT_EQ("*" + hash, OpensslDigest(bytes)) << password;
        EXPECT_THAT(hash, ::testing::MatchesRegex("[0-9A-F]{40}"));
    }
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
        EXPECT_EQ(TdmMain::JsonQuote(value), quoted);
        // A JSON reader gets the value back, without its tabs.
        const std::string json = "[" + TdmMain::JsonQuote(value) + "]";
        rapidjson::Document doc;
        doc.Parse(json.c_str(), json.size());
        ASSERT_FALSE(doc.HasParseError()) << json;
        std::string expected = value;
        std::erase(expected, '\t');
        EXPECT_EQ(std::string(doc[0].GetString(), doc[0].GetStringLength()), expected);
    }
}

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
        EXPECT_EQ(TdmMain::JsonDateTime(fb::Field(&value, &name, false)), text);
}

class ServiceRequests : public ::testing::Test {
  protected:
    StandinService service{{.firmenId = -5}};
};

TEST_F(ServiceRequests, CarryTheFirmIdAndTheDigestOfThePassword) {
    // The "zeit/" suffix lets the test check that the base path is kept in front of each script
    // name.
    const ScopedEnv env{{"ZEITSYNC_SERVICE_URL", service.baseUrl() + "zeit/"},
                        {"ZEITSYNC_CA_FILE", service.caFile()}};
    TdmMain dm;
    dm.Initialize(-5, "geheim", false, false);
    EXPECT_EQ(dm.RequestGetData(), R"({"zeiten":[],"mitzeiten":[]})");
    EXPECT_EQ(dm.RequestDelData(), "OK: 0 Zeiten und 0 Mitarbeiterstarts gelöscht");

    const auto sent = service.requests();
    ASSERT_EQ(sent.size(), 2u);
    // PWH carries the digest text with its leading '*', unlike PasswordHash's result.
    const std::string query = "FID=-5&PWH=" + OpensslDigest("geheim");
    EXPECT_EQ(sent[0].path, "/zeit/getdata4.php");
    EXPECT_EQ(sent[0].query, query);
    EXPECT_EQ(sent[1].path, "/zeit/deldata.php");
    EXPECT_EQ(sent[1].query, query);
    for (const auto& r : sent) {
        EXPECT_EQ(r.version, "HTTP/1.1");
        EXPECT_EQ(r.header("User-Agent"), "Orvex_Horlamo");
        EXPECT_EQ(r.header("Accept"), "*/*");
    }
}

TEST_F(ServiceRequests, ServiceAddressMustBeHttpsEndingInSlash) {
    const std::string hostAndPort = "127.0.0.1:" + std::to_string(service.port());
    // Plain http, no trailing slash, another scheme, no host, and no scheme at all.
    const std::string refused[] = {
        "http://" + hostAndPort + "/",
        "https://" + hostAndPort,
        "ftp://" + hostAndPort + "/",
        "https://",
        hostAndPort + "/",
    };
    for (const auto& url : refused) {
        SCOPED_TRACE(url);
        const ScopedEnv env{{"ZEITSYNC_SERVICE_URL", url}, {"ZEITSYNC_CA_FILE", service.caFile()}};
        TdmMain dm;
        dm.Initialize(-5, "geheim", false, false);
        try {
            dm.RequestGetData();
            ADD_FAILURE() << "address accepted";
        } catch (const Exception& e) {
            // The error must name both the variable and the rejected value.
            EXPECT_THAT(e.what(), ::testing::HasSubstr("ZEITSYNC_SERVICE_URL"));
            EXPECT_THAT(e.what(), ::testing::HasSubstr(url));
        }
    }
    // Every address was refused before any connection, so nothing reached the service.
    EXPECT_TRUE(service.requests().empty());

    // The scheme check ignores case: upper-case HTTPS is accepted.
    const ScopedEnv env{{"ZEITSYNC_SERVICE_URL", "HTTPS://" + hostAndPort + "/"},
                        {"ZEITSYNC_CA_FILE", service.caFile()}};
    TdmMain dm;
    dm.Initialize(-5, "geheim", false, false);
    EXPECT_NO_THROW(dm.RequestGetData());
}

TEST_F(ServiceRequests, UntrustedCertificateFailsTheRequest) {
    const ScopedEnv env{{"ZEITSYNC_SERVICE_URL", service.baseUrl()},
                        {"ZEITSYNC_CA_FILE", std::nullopt}};
    TdmMain dm;
    dm.Initialize(-5, "geheim", false, false);
    EXPECT_THROW(dm.RequestDelData(), ECurlError);
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace zs
