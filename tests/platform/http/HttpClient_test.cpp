/*
 * Tests HttpClient against a local HTTPS StandinService that records every request it gets
 * (method, path, version, headers, body, TLS version, server name, client port) and answers with
 * the replies given to setReplies. ClientFor and GetDataPath build the client and the URL most
 * tests share. The tests cover which protocol and headers each method sends, how long cookies
 * live, how statuses are handled without following redirects, how a reply is decoded by its
 * charset, and which transport failures and time-outs raise ECurlError.
 */
#include "platform/http/HttpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/run/Errors.h"
#include "support/StandinService.h"

namespace zs {
namespace {

using test::StandinReply;
using test::StandinService;
using ::testing::HasSubstr;

// The client trusts the CA file that this one service hands out, so its certificate checks pass;
// the transport cases pass another CA file, or none, to make them fail.
HttpClient ClientFor(const StandinService& service) {
    return HttpClient(HttpClientOptions{"Orvex_Horlamo", "*/*", service.caFile()});
}

// PWH must equal the digest the service expects; baseUrl ends in a slash, since the recorded path
// for this URL is "/getdata4.php" without the query string.
std::string GetDataPath(const StandinService& service) {
    return "getdata4.php?FID=17&PWH=" + service.expectedDigest();
}

TEST(HttpClient, GetSendsFixedHeadersOverHttp11AndTls12WithServerName) {
    StandinService service;
    HttpClient http = ClientFor(service);

    // The host name given to baseUrl is what the client sends as server name, checked by sni
    // below.
    EXPECT_EQ(http.get(service.baseUrl("localhost") + GetDataPath(service)),
              R"({"zeiten":[],"mitzeiten":[]})");

    // requests() is read after the call has returned; the size is asserted before any element is
    // indexed.
    const auto sent = service.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].path, "/getdata4.php");
    EXPECT_EQ(sent[0].version, "HTTP/1.1");
    EXPECT_EQ(sent[0].header("User-Agent"), "Orvex_Horlamo");
    EXPECT_EQ(sent[0].header("Accept"), "*/*");
    EXPECT_EQ(sent[0].tls, "TLSv1.2");
    EXPECT_EQ(sent[0].sni, "localhost");
}

TEST(HttpClient, PostIsHttp10OnItsOwnConnectionWithoutContentType) {
    StandinService service;
    HttpClient http = ClientFor(service);
    const std::string document = "{\"FirmenID\": 17,\"Passwort\": \"" + service.expectedDigest() +
                                 "\",\"mitarbeiter\": [{\"Name\": \"Jürgen\"}],\"tat\": [],"
                                 "\"auftraege\": []}";

    // A GET before and after the POST: the first gives the POST a connection it could reuse, the
    // second shows the GET behaviour comes back after it.
    http.get(service.baseUrl() + GetDataPath(service));
    EXPECT_EQ(http.post(service.baseUrl() + "syncdata3.php", document),
              "OK\nMitarbeiter: 1\nTätigkeiten: 0\nAufträge: 0\n");
    http.get(service.baseUrl() + GetDataPath(service));

    const auto sent = service.requests();
    ASSERT_EQ(sent.size(), 3u);
    const auto& post = sent[1];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.version, "HTTP/1.0");
    EXPECT_EQ(post.header("Content-Type"), std::nullopt);
    EXPECT_EQ(post.header("User-Agent"), "Orvex_Horlamo");
    EXPECT_EQ(post.header("Accept"), "*/*");
    EXPECT_EQ(post.body, document);
    EXPECT_EQ(post.tls, "TLSv1.2");
    // remotePort is the client's port as the server sees it, so a different port means the POST
    // opened a new connection.
    EXPECT_NE(post.remotePort, sent[0].remotePort) << "the POST reused the GET's connection";
    // The GET after the POST is a plain HTTP/1.1 GET again.
    EXPECT_EQ(sent[2].method, "GET");
    EXPECT_EQ(sent[2].version, "HTTP/1.1");
    EXPECT_EQ(sent[2].body, "");
    EXPECT_EQ(service.lastUpload(), document);
}

TEST(HttpClient, CookiesLastForTheClientOnly) {
    StandinService service;
    // Only getdata4.php sets the cookie; the client must send back just the name and value,
    // without the Path attribute.
    service.setReplies({{.path = "getdata4.php", .setCookie = "sid=abc123; Path=/"}});
    {
        HttpClient http = ClientFor(service);
        http.get(service.baseUrl() + GetDataPath(service));
        http.get(service.baseUrl() + "deldata.php?FID=17&PWH=" + service.expectedDigest());
        http.post(service.baseUrl() + "syncdata3.php", "{}");
    }
    // The first client is gone, so a cookie seen here would have to outlive its client.
    HttpClient fresh = ClientFor(service);
    fresh.get(service.baseUrl() + "deldata.php?FID=17&PWH=" + service.expectedDigest());

    const auto sent = service.requests();
    // Three requests from the first client and one from the fresh one.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].header("Cookie"), std::nullopt);
    EXPECT_EQ(sent[1].header("Cookie"), "sid=abc123");
    EXPECT_EQ(sent[2].header("Cookie"), "sid=abc123");
    EXPECT_EQ(sent[3].header("Cookie"), std::nullopt);
}

TEST(HttpClient, StatusOutside200To299RaisesTheStatusLine) {
    struct Case {
        int status;
        bool post;
        std::string statusLine;  // empty: success
    };
    // The 3xx cases carry a Location to a page that answers 200, so a client that followed it
    // would return "followed" and make two requests.
    const Case cases[] = {
        {404, false, "HTTP/1.1 404 Not Found"},
        {500, false, "HTTP/1.1 500 Internal Server Error"},
        {302, false, "HTTP/1.1 302 Found"},
        {301, true, "HTTP/1.1 301 Moved Permanently"},
        {503, true, "HTTP/1.1 503 Service Unavailable"},
        {201, false, ""},
        {299, true, ""},
    };
    StandinService service;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // A redirect to a page that exists: following it would succeed.
        service.setReplies({{.path = "start.php",
                             .status = c.status,
                             .body = "answer",
                             .location = service.baseUrl() + "ziel.php"},
                            {.path = "ziel.php", .status = 200, .body = "followed"}});
        // A fresh client for each case, so no connection or cookie carries over from the case
        // before.
        HttpClient http = ClientFor(service);
        const std::string url = service.baseUrl() + "start.php";
        // Counted before the call, so requests from earlier cases do not count.
        const auto before = service.requests().size();
        auto call = [&] { return c.post ? http.post(url, "x") : http.get(url); };
        if (c.statusLine.empty()) {
            EXPECT_EQ(call(), "answer");
        } else {
            try {
                call();
                ADD_FAILURE() << "no error raised";
            } catch (const EHttpError& e) {
                // The message is exactly the server's status line, HTTP/1.1 even for a POST, which
                // the client sends as HTTP/1.0.
                EXPECT_EQ(std::string(e.what()), c.statusLine);
                EXPECT_EQ(e.typeName(), "EHttpError");
                EXPECT_EQ(e.status(), c.status);
            }
        }
        // Exactly one request per case, error or not, so no redirect was followed.
        EXPECT_EQ(service.requests().size(), before + 1) << "a redirect was followed";
    }
}

TEST(HttpClient, ReplyIsDecodedByItsDeclaredCharset) {
    struct Case {
        std::optional<std::string> contentType;  // nullopt: the stand-in's own
        std::string body;
        std::string text;
    };
    // The expected texts are UTF-8 literals: the client returns UTF-8 whatever the declared
    // charset, and the Windows-1252 case requires the parameter name and a quoted value to be
    // matched regardless of case and quotes.
    const Case cases[] = {
        {"text/html; charset=UTF-8", "Gr\xC3\xBC\xC3\x9F", "Grüß"},
        {"text/html; charset=iso-8859-1", "Gr\xFC\xDF", "Grüß"},
        {"text/plain; Charset=\"Windows-1252\"", "\x80 \x9C", "€ œ"},
        {"application/json;charset=utf-8",
         "a\xFF"
         "b\xC3",
         "a\uFFFDb\uFFFD"},
        {"text/html; charset=utf-16le", std::string("A\0\xFC\0", 4), "Aü"},
        // None or an unknown charset: every byte is the character of the same number.
        {"text/html", "\xFC\x80", "ü\u0080"},
        {"text/html; charset=x-unbekannt", "\xFC", "ü"},
        {"text/plain", "\xE4", "ä"},
        // One leading byte-order mark goes; a second one stays.
        {"text/html; charset=utf-8", "\xEF\xBB\xBF\xEF\xBB\xBFx", "\uFEFFx"},
        {"text/html; charset=utf-8", "\xEF\xBB\xBF", ""},
        // Read as ISO-8859-1 the three bytes are no byte-order mark.
        {"text/html; charset=iso-8859-1", "\xEF\xBB\xBFx", "ï»¿x"},
    };
    StandinService service;
    HttpClient http = ClientFor(service);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType.value_or("(none)") + " / " + c.text);
        // setReplies replaces the replies each round, so each case sees only its own body and
        // header.
        service.setReplies({{.status = 200, .body = c.body, .contentType = c.contentType}});
        EXPECT_EQ(http.get(service.baseUrl() + "x.php"), c.text);
    }
}

TEST(HttpClient, ByteOrderMarkOfTheServicesOwnAnswerIsRemoved) {
    StandinService service;
    // bom asks the service to put a byte-order mark before its usual answer; the expected text is
    // the plain JSON, so the client drops it.
    service.setReplies({{.path = "getdata4.php", .charset = "utf-8", .bom = true}});
    HttpClient http = ClientFor(service);
    EXPECT_EQ(http.get(service.baseUrl() + GetDataPath(service)),
              R"({"zeiten":[],"mitzeiten":[]})");
}

// Each case gets a client and a URL that cannot be served; the error is curl's message.
TEST(HttpClient, TransportFailuresRaiseCurlsMessage) {
    struct Case {
        std::string name;
        std::function<void(std::string& message, std::size_t& requestsSeen)> run;
        std::string expected;
    };
    // A GET that succeeds leaves "(no error)" as the message, so the substring check fails
    // visibly; only ECurlError is caught, and any other exception fails the test.
    auto attempt = [](HttpClient& http, const std::string& url, std::string& message) {
        try {
            http.get(url);
            message = "(no error)";
        } catch (const ECurlError& e) {
            EXPECT_EQ(e.typeName(), "ECurlError");
            message = e.what();
        }
    };
    // Each case builds its own service inside the lambda, so no service, port or CA file is shared
    // between cases.
    const Case cases[] = {
        {"untrusted certificate",
         [&](std::string& message, std::size_t& seen) {
             StandinService service;
             // No CA file is given, so nothing vouches for the service's certificate.
             HttpClient http(HttpClientOptions{"Orvex_Horlamo", "*/*", {}});
             attempt(http, service.baseUrl() + "x.php", message);
             seen = service.requests().size();
         },
         "certificate"},
        {"certificate of another server",
         [&](std::string& message, std::size_t& seen) {
             StandinService service;
             StandinService other;
             HttpClient http(HttpClientOptions{"Orvex_Horlamo", "*/*", other.caFile()});
             attempt(http, service.baseUrl() + "x.php", message);
             seen = service.requests().size();
         },
         "certificate"},
        {"host name mismatch",
         [&](std::string& message, std::size_t& seen) {
             // The certificate names only other.invalid while the URL names the address, which the
             // expected message must contain.
             StandinService service({.extraArgs = {"--cert-names", "other.invalid"}});
             HttpClient http = ClientFor(service);
             attempt(http, service.baseUrl() + "x.php", message);
             seen = service.requests().size();
         },
         "127.0.0.1"},
        {"server without TLS 1.2",
         [&](std::string& message, std::size_t& seen) {
             // The service refuses TLS 1.2, the only version the client was seen to use, so the
             // handshake cannot agree.
             StandinService service({.extraArgs = {"--tls13-only"}});
             HttpClient http = ClientFor(service);
             attempt(http, service.baseUrl() + "x.php", message);
             seen = service.requests().size();
         },
         "protocol version"},
        {"connection refused",
         [&](std::string& message, std::size_t& seen) {
             StandinService service;
             HttpClient http = ClientFor(service);
             // Stopped before the request; seen is set to 0 directly, as a refused connection
             // reaches no server.
             service.stop();
             attempt(http, service.baseUrl() + "x.php", message);
             seen = 0;
         },
         "Failed to connect"},
        {"name not resolved",
         [&](std::string& message, std::size_t& seen) {
             HttpClient http(HttpClientOptions{"Orvex_Horlamo", "*/*", {}});
             // The .invalid top-level domain is reserved and never resolves, so no network lookup
             // can succeed.
             attempt(http, "https://zeitsync-standin.invalid/x.php", message);
             seen = 0;
         },
         "zeitsync-standin.invalid"},
        {"plain http",
         [&](std::string& message, std::size_t& seen) {
             StandinService service;
             HttpClient http = ClientFor(service);
             // A plain http URL on the TLS port; the message must contain "http" and the service
             // must have recorded nothing.
             attempt(http, "http://127.0.0.1:" + std::to_string(service.port()) + "/x.php",
                     message);
             seen = service.requests().size();
         },
         "http"},
        {"missing CA file",
         [&](std::string& message, std::size_t& seen) {
             StandinService service;
             HttpClient http(HttpClientOptions{"Orvex_Horlamo", "*/*", "/nonexistent/ca.pem"});
             attempt(http, service.baseUrl() + "x.php", message);
             seen = service.requests().size();
         },
         "/nonexistent/ca.pem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message;
        // 99 is what a run that never sets the count leaves behind, and it fails the check below.
        std::size_t seen = 99;
        c.run(message, seen);
        EXPECT_THAT(message, HasSubstr(c.expected));
        EXPECT_EQ(seen, 0u) << "the request reached the server";
    }
}

// Connect and no-progress limits of 2 s against a stand-in that stalls at each stage; a reply
// that keeps coming, however slowly, is no stall.
TEST(HttpClient, TimeOutsEndAStalledConnectionOrReply) {
    // --stall-ports opens extra ports that stall at the TCP or TLS stage; portFrom reads their
    // numbers from the named files.
    StandinService service({.extraArgs = {"--stall-ports"}});
    service.setReplies(
        {{.path = "kopf-haelt.php", .status = 200, .body = "zu spät", .holdMs = 5000},
         {.path = "rumpf-haelt.php", .status = 200, .body = "zu spät", .trickleMs = 5000},
         {.path = "troepfelt.php", .status = 200, .body = "abcdef", .trickleMs = 500}});
    const auto stalling = [&](const std::string& portFile) {
        return "https://localhost:" + std::to_string(service.portFrom(portFile)) + "/x.php";
    };
    const struct {
        std::string name;
        std::string url;
        std::string reply;  // empty: a time-out error
    } cases[] = {
        {"TCP connection never completes", stalling("stall-tcp-port"), ""},
        {"TLS handshake never answered", stalling("stall-tls-port"), ""},
        {"no reply headers for 5 s", service.baseUrl("localhost") + "kopf-haelt.php", ""},
        {"reply body stops for 5 s", service.baseUrl("localhost") + "rumpf-haelt.php", ""},
        {"one byte every 0.5 s for 3 s", service.baseUrl("localhost") + "troepfelt.php", "abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The two durations are the connect and no-progress limits, both 2 s, against the 5 s
        // holds above; each case gets a new client.
        HttpClient http(HttpClientOptions{"Orvex_Horlamo", "*/*", service.caFile(),
                                          std::chrono::seconds{2}, std::chrono::seconds{2}});
        if (c.reply.empty())
            EXPECT_THROW(http.get(c.url), ECurlError);
        else
            EXPECT_EQ(http.get(c.url), c.reply);
    }
}

}  // namespace
}  // namespace zs
