// The WinHTTP adapter under wine against the stand-in service that tools/windows-tests.sh
// runs on 127.0.0.1 (a second one with a certificate for another name): what goes over the
// wire, which certificates are refused before anything is sent, redirects, cookies and the
// time-outs. Each test uses paths of its own (the endpoint is the last segment), since the
// stand-ins serve the whole test set at once; their reply rules: HttpClient_replies.json.

#include "platform/http/HttpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/run/Errors.h"
#include "support/win/RunningStandin.h"

namespace zs {
namespace {

using test::RunningStandin;
using ::testing::HasSubstr;
using ::testing::SizeIs;

constexpr std::chrono::seconds kShort{2};

HttpClient ClientTrusting(const std::string& caFile) {
    return HttpClient(HttpClientOptions{"Orvex_Horlamo", "*/*", caFile, kShort, kShort});
}

TEST(WinHttpClient, GetSendsTheAddressAndTheFixedHeadersOverHttp11) {
    const RunningStandin service;
    HttpClient http = ClientTrusting(service.caFile());
    const struct {
        std::string digest;
        std::string reply;
    } cases[] = {
        {RunningStandin::kDigest, R"({"zeiten":[],"mitzeiten":[]})"},
        // A wrong digest: the service's answer is text like any other.
        {"*0000000000000000000000000000000000000000", "Passwortfehler\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digest);
        EXPECT_EQ(http.get(service.baseUrl() + "get/getdata4.php?FID=17&PWH=" + c.digest), c.reply);
    }
    const auto sent = service.requestsTo("/get/getdata4.php");
    ASSERT_THAT(sent, SizeIs(2));
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].query, std::string("FID=17&PWH=") + RunningStandin::kDigest);
    EXPECT_EQ(sent[0].version, "HTTP/1.1");
    EXPECT_EQ(sent[0].header("User-Agent"), "Orvex_Horlamo");
    EXPECT_EQ(sent[0].header("Accept"), "*/*");
    EXPECT_EQ(sent[0].header("Content-Type"), std::nullopt);
    EXPECT_EQ(sent[0].body, "");
    EXPECT_EQ(sent[0].sni, "localhost");
}

TEST(WinHttpClient, PostSendsTheExactBytesOverHttp10OnAConnectionOfItsOwn) {
    const RunningStandin service;
    HttpClient http = ClientTrusting(service.caFile());
    // UTF-8, line ends of both kinds, a NUL and bytes that are no UTF-8 at all.
    const std::string body("{\"Name\": \"J\xC3\xBCrgen\"}\r\n\n\x00\xFF\xFE zuletzt", 30);

    EXPECT_EQ(http.get(service.baseUrl() + "post/davor.php"), "ok");
    EXPECT_EQ(http.post(service.baseUrl() + "post/syncdata.php", body), "angenommen");

    const auto before = service.requestsTo("/post/davor.php");
    const auto sent = service.requestsTo("/post/syncdata.php");
    ASSERT_THAT(before, SizeIs(1));
    ASSERT_THAT(sent, SizeIs(1));
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].version, "HTTP/1.0");
    EXPECT_EQ(sent[0].body, body);
    EXPECT_EQ(sent[0].header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(sent[0].header("Content-Type"), std::nullopt);
    EXPECT_EQ(sent[0].header("User-Agent"), "Orvex_Horlamo");
    EXPECT_NE(sent[0].remotePort, before[0].remotePort) << "the POST reused the GET's connection";
}

TEST(WinHttpClient, ReplyIsDecodedByItsDeclaredCharset) {
    const RunningStandin service;
    HttpClient http = ClientTrusting(service.caFile());
    EXPECT_EQ(http.get(service.baseUrl() + "latin1.php"), "Grüß");
}

// Each case trusts one file and asks one server; the server must not see the request.
TEST(WinHttpClient, CertificateOutsideTheCaFileIsRefusedBeforeAnythingIsSent) {
    const RunningStandin service;
    const RunningStandin other("ZEITSYNC_TEST_STANDIN_OTHER");  // certificate for other.invalid
    const struct {
        std::string name;
        const RunningStandin& server;
        std::string caFile;
    } cases[] = {
        {"the CA file holds another certificate", service, other.caFile()},
        {"no CA file: the Windows store does not know the certificate", service, ""},
        {"certificate in the CA file but for another name", other, other.caFile()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpClient http = ClientTrusting(c.caFile);
        EXPECT_THROW(http.get(c.server.baseUrl() + "refused/getdata4.php?FID=17&PWH=x"),
                     EWinHttpError);
    }
    // What reached the servers before this marker would be logged before it.
    HttpClient trusting = ClientTrusting(service.caFile());
    EXPECT_EQ(trusting.get(service.baseUrl() + "refused/marke.php"), "ok");
    EXPECT_THAT(service.requestsTo("/refused/marke.php"), SizeIs(1));
    EXPECT_THAT(service.requestsTo("/refused/getdata4.php"), SizeIs(0));
    EXPECT_THAT(other.requestsTo("/refused/getdata4.php"), SizeIs(0));

    try {
        ClientTrusting("C:\\fehlt\\ca.pem");
        ADD_FAILURE() << "a missing CA file was accepted";
    } catch (const EWinHttpError& e) {
        EXPECT_THAT(e.what(), HasSubstr("C:\\fehlt\\ca.pem"));
    }
}

TEST(WinHttpClient, RedirectIsRefusedWithItsStatusLine) {
    const RunningStandin service;
    HttpClient http = ClientTrusting(service.caFile());
    const struct {
        std::string path;
        bool post;
        std::string statusLine;
    } cases[] = {
        {"umleitung/weg-get.php", false, "HTTP/1.1 302 Found"},
        {"umleitung/weg-post.php", true, "HTTP/1.1 301 Moved Permanently"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string url = service.baseUrl() + c.path;
        try {
            c.post ? http.post(url, "x") : http.get(url);
            ADD_FAILURE() << "no error raised";
        } catch (const EHttpError& e) {
            EXPECT_EQ(std::string(e.what()), c.statusLine);
        }
    }
    // The rules send both to umleitung/ziel.php, which would answer.
    EXPECT_THAT(service.requestsTo("/umleitung/ziel.php"), SizeIs(0));
}

TEST(WinHttpClient, SessionCookieIsKeptForTheClientOnly) {
    const RunningStandin service;
    {
        HttpClient http = ClientTrusting(service.caFile());
        http.get(service.baseUrl() + "keks/setzen.php");
        http.get(service.baseUrl() + "keks/danach.php");
        http.post(service.baseUrl() + "keks/danach.php", "{}");
    }
    HttpClient fresh = ClientTrusting(service.caFile());
    fresh.get(service.baseUrl() + "keks/danach.php");

    const auto set = service.requestsTo("/keks/setzen.php");
    const auto later = service.requestsTo("/keks/danach.php");
    ASSERT_THAT(set, SizeIs(1));
    ASSERT_THAT(later, SizeIs(3));
    EXPECT_EQ(set[0].header("Cookie"), std::nullopt);
    EXPECT_EQ(later[0].header("Cookie"), "sid=abc123");
    EXPECT_EQ(later[1].header("Cookie"), "sid=abc123");
    EXPECT_EQ(later[2].header("Cookie"), std::nullopt) << "a new client starts without cookies";
}

// Connect and no-progress limits of 2 s against servers that stall at each stage; a reply
// that keeps coming, however slowly, is no stall. With a CA file the connection and handshake
// are first those of the program's own certificate check, without one WinHTTP's.
TEST(WinHttpClient, TimeOutsEndAStalledConnectionOrReply) {
    const RunningStandin service;
    const std::string tcp = service.baseUrl("stall-tcp-port") + "x.php";
    const std::string tls = service.baseUrl("stall-tls-port") + "x.php";
    const struct {
        std::string name;
        std::string url;
        std::string caFile;
        std::string reply;  // empty: a time-out error
    } cases[] = {
        {"TCP connection never completes", tcp, "", ""},
        {"TCP connection never completes, certificate check", tcp, service.caFile(), ""},
        {"TLS handshake never answered", tls, "", ""},
        {"TLS handshake never answered, certificate check", tls, service.caFile(), ""},
        {"no reply headers for 5 s", service.baseUrl() + "zeit/kopf-haelt.php", service.caFile(),
         ""},
        {"reply body stops for 5 s", service.baseUrl() + "zeit/rumpf-haelt.php", service.caFile(),
         ""},
        {"one byte every 0.5 s for 3 s", service.baseUrl() + "zeit/troepfelt.php", service.caFile(),
         "abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpClient http = ClientTrusting(c.caFile);
        if (c.reply.empty())
            EXPECT_THROW(http.get(c.url), EWinHttpError);
        else
            EXPECT_EQ(http.get(c.url), c.reply);
    }
}

}  // namespace
}  // namespace zs
