/*
 * Tests ServiceClient's password hash and its two requests against a local StandinService. The
 * checks mirror those for TdmMain, but firm id and password go with each request instead of an
 * Initialize call. ScopedEnv sets ZEITSYNC_SERVICE_URL and ZEITSYNC_CA_FILE and reloads Settings,
 * so a client built inside its scope sees the new values.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/run/Errors.h"
#include "platform/run/Settings.h"
#include "support/StandinService.h"
#include "sync/ServiceClient.h"

namespace zs {
namespace {

using test::OpensslDigest;
using test::StandinService;

// Sets environment variables for the life of the object (the service client reads them).
class ScopedEnv {
  public:
    ScopedEnv(std::initializer_list<std::pair<std::string, std::optional<std::string>>> vars) {
        for (const auto& [name, value] : vars) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            Set(name, value);
        }
        // Settings are reloaded after the variables change; without this, the client would see the
        // values loaded earlier.
        Settings::Load();
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_)
            Set(name, value);
        // Reloads again after restoring, so later tests do not inherit this test's addresses.
        Settings::Load();
    }

  private:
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
        const std::string hash = ServiceClient::PasswordHash(password);
        // The helper's digest has a leading '*' that PasswordHash omits. The hash itself is
        // exactly 40 upper-case hex digits.
        EXPECT_EQ("*" + hash, OpensslDigest(bytes)) << password;
        EXPECT_THAT(hash, ::testing::MatchesRegex("[0-9A-F]{40}"));
    }
}

class ServiceRequests : public ::testing::Test {
  protected:
    StandinService service{{.firmenId = -5}};
};

TEST_F(ServiceRequests, CarryTheFirmIdAndTheDigestOfThePassword) {
    const ScopedEnv env{{"ZEITSYNC_SERVICE_URL", service.baseUrl() + "zeit/"},
                        {"ZEITSYNC_CA_FILE", service.caFile()}};
    ServiceClient client;
    // Firm id and password are passed with each call rather than set beforehand.
    EXPECT_EQ(client.RequestGetData(-5, "geheim"), R"({"zeiten":[],"mitzeiten":[]})");
    EXPECT_EQ(client.RequestDelData(-5, "geheim"), "OK: 0 Zeiten und 0 Mitarbeiterstarts gelöscht");

    const auto sent = service.requests();
    ASSERT_EQ(sent.size(), 2u);
    // The query sends the digest text, leading '*' included.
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
    // Plain http, no trailing slash, another scheme, no host, and no scheme.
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
        ServiceClient client;
        try {
            client.RequestGetData(-5, "geheim");
            ADD_FAILURE() << "address accepted";
        } catch (const Exception& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr("ZEITSYNC_SERVICE_URL"));
            EXPECT_THAT(e.what(), ::testing::HasSubstr(url));
        }
    }
    // No refused address led to a request reaching the service.
    EXPECT_TRUE(service.requests().empty());

    // Upper-case HTTPS is accepted, so the scheme check ignores case.
    const ScopedEnv env{{"ZEITSYNC_SERVICE_URL", "HTTPS://" + hostAndPort + "/"},
                        {"ZEITSYNC_CA_FILE", service.caFile()}};
    ServiceClient client;
    EXPECT_NO_THROW(client.RequestGetData(-5, "geheim"));
}

TEST_F(ServiceRequests, UntrustedCertificateFailsTheRequest) {
    const ScopedEnv env{{"ZEITSYNC_SERVICE_URL", service.baseUrl()},
                        {"ZEITSYNC_CA_FILE", std::nullopt}};
    ServiceClient client;
    EXPECT_THROW(client.RequestDelData(-5, "geheim"), ECurlError);
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace zs
