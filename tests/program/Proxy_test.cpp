// A workshop behind a company proxy, through the real executable, the stand-in service and a
// CONNECT proxy of the test's own: the run goes through the tunnel with the service's
// certificate verified as before; a proxy that refuses, asks for credentials or is down ends
// the run before anything is stored or deleted, with a line that names it and no password.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <string>
#include <vector>

#include "support/ConnectProxy.h"
#include "support/InstalledProgram.h"
#include "support/StandinService.h"
#include "support/TestDatabase.h"
#include "support/Workshop.h"

namespace zs {
namespace {

using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using Env = std::map<std::string, std::string>;
using Mode = test::ConnectProxy::Mode;

constexpr const char* kScenario =
    R"({"zeiten":[)"
    R"({"ANFANG":"2026-12-07 08:00:00","ENDE":"2026-12-07 10:00:00","MINUMM":"E1",)"
    R"("TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":null,"KENNZEICHEN":null}],)"
    R"("mitzeiten":[]})";

// The proxy's password, which no line may show.
constexpr const char* kProxyPassword = "Pr0xy-Geheim";

class ThroughProxy : public ::testing::Test {
  protected:
    void SetUp() override { db_.exec(test::kOneEmployeeWorkshop); }

    test::ProcessResult Run(std::vector<std::string> args, const Env& proxyEnv) const {
        args.insert(args.end(), {"-fid", "17", "-pw", "geheim", "-summary", summary_});
        Env env = service_.clientEnvironment();
        for (const auto& [name, value] : proxyEnv)
            env[name] = value;
        return program_.Run(args, env);
    }

    std::string Zeitdat() const { return db_.value("SELECT COUNT(*) FROM ZEITDAT"); }

    rapidjson::Document Summary() const {
        rapidjson::Document document;
        document.Parse(test::ReadFile(summary_).c_str());
        return document;
    }

    std::string ServiceTarget() const { return "127.0.0.1:" + std::to_string(service_.port()); }

    test::TestDatabase db_;
    test::InstalledProgram program_{db_.path()};
    test::StandinService service_{test::StandinOptions{.scenario = kScenario}};
    std::string summary_ = program_.Directory() + "/summary.json";
};

TEST_F(ThroughProxy, ARunAndTheCheckGoThroughTheTunnelWithTheCertificateVerified) {
    const test::ConnectProxy proxy(Mode::Tunnel);
    auto r = Run({"-s", "-g"}, {{"https_proxy", proxy.url()}});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Zeitdat(), "1");
    EXPECT_EQ(service_.requests().size(), 3u);  // upload, fetch, delete
    EXPECT_THAT(proxy.tunnelled(), Each(ServiceTarget()));
    EXPECT_FALSE(proxy.tunnelled().empty());

    r = program_.Run({"-check", "-fid", "17", "-pw", "geheim"}, [&] {
        Env env = service_.clientEnvironment();
        env["HTTPS_PROXY"] = proxy.url();
        return env;
    }());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("OK      Dienst " + service_.baseUrl() + " über Proxy " +
                                    "127.0.0.1:" + std::to_string(proxy.port()) +
                                    " (HTTPS_PROXY): Zertifikat geprüft"));

    // A certificate the run does not trust fails through the tunnel as it does directly.
    const int connects = proxy.connects();
    r = Run({"-g"}, {{"https_proxy", proxy.url()},
                     {"ZEITSYNC_CA_FILE", "/etc/ssl/certs/ca-certificates.crt"}});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_THAT(r.output, HasSubstr("(über Proxy 127.0.0.1:" + std::to_string(proxy.port())));
    EXPECT_GT(proxy.connects(), connects);
}

// Credentials in the proxy's address are sent to it and shown nowhere; no_proxy naming the
// service's host bypasses the proxy, as the command-line clients do.
TEST_F(ThroughProxy, CredentialsOfTheAddressAreUsedAndNoProxyBypassesIt) {
    const test::ConnectProxy proxy(Mode::AskCredentials, std::string("firma:") + kProxyPassword);
    auto r = Run({"-g"}, {{"https_proxy", proxy.url(std::string("firma:") + kProxyPassword)}});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(service_.requests().size(), 2u);  // fetch, delete
    EXPECT_THAT(proxy.tunnelled(), Each(ServiceTarget()));
    EXPECT_THAT(r.output + test::ReadFile(summary_), Not(HasSubstr(kProxyPassword)));

    const int connects = proxy.connects();
    for (const char* noProxy : {"127.0.0.1", "localhost,127.0.0.0/8", "*"}) {
        SCOPED_TRACE(noProxy);
        r = Run({"-g"}, {{"https_proxy", proxy.url()}, {"NO_PROXY", noProxy}});
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
    EXPECT_EQ(proxy.connects(), connects);
}

TEST_F(ThroughProxy, AProxyThatRefusesAsksOrIsDownEndsTheRunBeforeAnythingIsStoredOrDeleted) {
    const test::ConnectProxy refusing(Mode::Refuse);
    const test::ConnectProxy asking(Mode::AskCredentials, "firma:richtig");
    int downSocket = -1;
    const int downPort = test::ConnectProxy::UnusedPort(downSocket);
    const auto named = [](int port) {
        return "127.0.0.1:" + std::to_string(port) + " (https_proxy)";
    };
    const struct {
        const char* name;
        std::string proxyUrl;
        std::string line;  // how the error line begins
        std::string hint;  // a part of the hint line; empty: none
        bool temporary;
    } cases[] = {
        {"refuses", refusing.url(),
         "ECurlError: Proxy " + named(refusing.port()) + ": CONNECT mit HTTP 403 abgelehnt (",
         "Der Proxy lässt die Verbindung zum Dienst nicht zu", false},
        {"asks for credentials", asking.url(std::string("firma:") + kProxyPassword),
         "ECurlError: Proxy " + named(asking.port()) + ": CONNECT mit HTTP 407 abgelehnt (",
         "Der Proxy verlangt eine Anmeldung", false},
        {"down", "http://127.0.0.1:" + std::to_string(downPort),
         "ECurlError: Proxy " + named(downPort) + ": ", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& job : std::vector<std::vector<std::string>>{{"-s"}, {"-g"}}) {
            const auto r = Run(job, {{"https_proxy", c.proxyUrl}});
            // A proxy that is down may be up again for the next run.
            EXPECT_EQ(r.exitCode, c.temporary ? 75 : 3) << r.output;
            EXPECT_THAT(r.output, StartsWith(c.line)) << r.output;
            if (!c.hint.empty()) {
                EXPECT_THAT(r.output, HasSubstr(c.hint));
            }
            EXPECT_THAT(r.output, Not(HasSubstr(kProxyPassword)));
            const auto summary = Summary();
            ASSERT_TRUE(summary.IsObject());
            EXPECT_EQ(summary["failure"]["temporary"].GetBool(), c.temporary);
            EXPECT_THAT(std::string(summary["error"].GetString()), Not(HasSubstr(kProxyPassword)));
        }
        EXPECT_THAT(service_.requests(), IsEmpty());
        EXPECT_EQ(Zeitdat(), "0");
    }
    test::ConnectProxy::Close(downSocket);
}

}  // namespace
}  // namespace zs
