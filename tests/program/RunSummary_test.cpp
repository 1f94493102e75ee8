// -summary FILE through the real executable: the document a monitoring job reads, written
// after every run, a failed one included.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "support/InstalledProgram.h"
#include "support/Json.h"
#include "support/ServerDatabase.h"
#include "support/StandinService.h"
#include "support/TestDatabase.h"
#include "support/Workshop.h"

namespace zs {
namespace {

using ::testing::MatchesRegex;

rapidjson::Document Parse(const std::string& path) {
    rapidjson::Document document;
    document.Parse(test::ReadFile(path).c_str());
    EXPECT_FALSE(document.HasParseError()) << test::ReadFile(path);
    return document;
}

std::string Text(const rapidjson::Value& v) {
    return v.IsString() ? v.GetString() : "<kein Text>";
}

// Two spans: E1 has a shift and is booked; M9 has no duty roster, so no shift either, and is
// refused ZEIT(2).
const char* const kScenario =
    R"({"zeiten":[)"
    R"({"ANFANG":"2026-12-07 08:00:00","ENDE":"2026-12-07 10:00:00","MINUMM":"E1",)"
    R"("TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":null,"KENNZEICHEN":null},)"
    R"({"ANFANG":"2026-12-07 08:00:00","ENDE":"2026-12-07 09:00:00","MINUMM":"M9",)"
    R"("TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":null,"KENNZEICHEN":null}],)"
    R"("mitzeiten":[{"MINUMM":"E1","MIARBSTART":"2026-12-07 08:00:00",)"
    R"("MITATSTART":"2026-12-07 08:00:00","LASTTS":"2026-12-07 08:00:00"}]})";

class RunSummary : public ::testing::Test {
  protected:
    void SetUp() override {
        db_.exec(std::string(test::kOneEmployeeWorkshop) +
                 "INSERT INTO AUFTRAG (ANUMM, AOFNUMM) VALUES ('A2', 'O2');");
    }

    test::TestDatabase db_;
    test::InstalledProgram program_{db_.path()};
    std::string summary_ = program_.Directory() + "/lauf.json";
    test::StandinService service_{test::StandinOptions{.scenario = kScenario}};
};

TEST_F(RunSummary, ASuccessfulRunCountsWhatItDid) {
    const auto r =
        program_.Run({"-s", "-g", "-z", "-fid", "17", "-pw", "geheim", "-summary", summary_},
                     service_.clientEnvironment());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto doc = Parse(summary_);
    EXPECT_THAT(Text(doc["start"]), MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z"));
    EXPECT_LE(Text(doc["start"]), Text(doc["end"]));
    EXPECT_EQ(doc["exitCode"].GetInt(), 0);
    EXPECT_TRUE(doc["error"].IsNull());
    const auto& sw = doc["switches"];
    EXPECT_TRUE(sw["s"].GetBool() && sw["g"].GetBool() && sw["z"].GetBool());
    EXPECT_FALSE(sw["v"].GetBool() || sw["check"].GetBool());
    EXPECT_EQ(sw["fid"].GetInt(), 17);
    EXPECT_EQ(sw["fnr"].GetInt(), 1);
    const auto& counts = doc["counts"];
    EXPECT_EQ(counts["employeesUploaded"].GetUint64(), 1u);
    EXPECT_EQ(counts["activitiesUploaded"].GetUint64(), 1u);
    EXPECT_EQ(counts["ordersUploaded"].GetUint64(), 2u);
    EXPECT_EQ(counts["recordsImported"].GetUint64(), 2u);
    EXPECT_EQ(counts["startStatesApplied"].GetUint64(), 1u);
    EXPECT_EQ(counts["recordsBooked"].GetUint64(), 1u);
    EXPECT_EQ(counts["refusedByCode"]["ZEIT(2)"].GetUint64(), 1u) << test::ReadFile(summary_);
    EXPECT_EQ(counts["refusedByCode"]["ZEIT(1)"].GetUint64(), 0u);
    EXPECT_EQ(counts["recordsRefused"].GetUint64(), 1u);
    EXPECT_EQ(test::ReadFile(summary_).find("geheim"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(summary_ + ".tmp"));
}

TEST_F(RunSummary, AFailedRunKeepsItsErrorLineAndWhatItFinished) {
    // The upload goes through, the download is refused.
    service_.setReplies({{.path = "getdata4.php", .status = 500}});
    const auto r = program_.Run({"-s", "-g", "-fid", "17", "-summary:" + summary_}, [&] {
        auto env = service_.clientEnvironment();
        env["ZEITSYNC_PASSWORD"] = "geheim";
        return env;
    }());
    ASSERT_EQ(r.exitCode, 75) << r.output;
    const auto doc = Parse(summary_);
    EXPECT_EQ(doc["exitCode"].GetInt(), 75);
    EXPECT_EQ(Text(doc["error"]) + "\r\n", r.output);
    EXPECT_EQ(doc["counts"]["employeesUploaded"].GetUint64(), 1u);
    EXPECT_EQ(doc["counts"]["recordsImported"].GetUint64(), 0u);
}

// An outage that passes ends with exit code 75, a mistake that a person must mend with 3; the
// summary tells them apart too.
TEST_F(RunSummary, AFailureSaysWhetherTheNextRunMaySucceedOnItsOwn) {
    const struct {
        const char* what;
        std::vector<test::StandinReply> replies;
        std::map<std::string, std::string> env;
        std::string password;
        std::string fnr;
        bool temporary;
    } cases[] = {
        {"service error", {{.path = "getdata4.php", .status = 503}}, {}, "geheim", "1", true},
        // Nothing listens on port 1 of the loopback address.
        {"unreachable",
         {},
         {{"ZEITSYNC_SERVICE_URL", "https://127.0.0.1:1/"}},
         "geheim",
         "1",
         true},
        {"password refused", {}, {}, "falsch", "1", false},
        {"not found", {{.path = "getdata4.php", .status = 404}}, {}, "geheim", "1", false},
        {"configuration", {}, {}, "geheim", "9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        service_.clearReplies();
        service_.setReplies(c.replies);
        auto env = service_.clientEnvironment();
        for (const auto& [name, value] : c.env)
            env[name] = value;
        const auto r = program_.Run(
            {"-g", "-fid", "17", "-pw", c.password, "-fnr", c.fnr, "-summary", summary_}, env);
        EXPECT_EQ(r.exitCode, c.temporary ? 75 : 3) << r.output;
        const auto doc = test::ReadJson(summary_);
        ASSERT_TRUE(doc["failure"].IsObject()) << test::ReadFile(summary_);
        EXPECT_EQ(doc["failure"]["temporary"].GetBool(), c.temporary) << r.output;
    }
    service_.clearReplies();
    ASSERT_EQ(program_
                  .Run({"-g", "-fid", "17", "-pw", "geheim", "-summary", summary_},
                       service_.clientEnvironment())
                  .exitCode,
              0);
    EXPECT_TRUE(test::ReadJson(summary_)["failure"].IsNull());
}

// A fault of the set-up does not pass by itself: each of these waits for a person, so the
// summary must not call it temporary, or the alert stays quiet after the first failure.
struct SetUpFault {
    const char* what;
    const char* sql;  // done before the run, undone after it
    const char* undo;
    std::map<std::string, std::string> env;
    std::string firmenIni;  // empty: the test's own database
    bool temporary = false;
};

void ExpectVerdict(const test::InstalledProgram& program, const test::StandinService& service,
                   const std::string& summary, const SetUpFault& c,
                   const std::function<void(const char*)>& exec, const std::string& goodFirmenIni) {
    SCOPED_TRACE(c.what);
    exec(c.sql);
    if (!c.firmenIni.empty())
        program.WriteFirmenIni(c.firmenIni);
    auto env = service.clientEnvironment();
    for (const auto& [name, value] : c.env)
        env[name] = value;
    const auto r = program.Run({"-g", "-fid", "17", "-pw", "geheim", "-summary", summary}, env);
    EXPECT_EQ(r.exitCode, c.temporary ? 75 : 3) << r.output;
    const auto doc = test::ReadJson(summary);
    ASSERT_TRUE(doc["failure"].IsObject()) << test::ReadFile(summary);
    EXPECT_EQ(doc["failure"]["temporary"].GetBool(), c.temporary) << r.output;
    exec(c.undo);
    program.WriteFirmenIni(goodFirmenIni);
}

TEST_F(RunSummary, AFaultOfTheSetUpNeedsAPerson) {
    const std::string missing = program_.Directory() + "/fehlt.fdb";
    const SetUpFault cases[] = {
        {"missing right",
         "GRANT SELECT ON ZEITDAT TO LIMITED;\n",
         "REVOKE SELECT ON ZEITDAT FROM LIMITED;\n",
         {{"ZEITSYNC_DB_USER", "LIMITED"}},
         {}},
        // The embedded engine lets any name in; a user the database does not know has no
        // rights at all.
        {"unknown user", "", "", {{"ZEITSYNC_DB_USER", "NIEMAND"}}, {}},
        {"renamed column",
         "ALTER TABLE ZEITDAT ALTER COLUMN BEMERKUNG TO BEMERK;\n",
         "ALTER TABLE ZEITDAT ALTER COLUMN BEMERK TO BEMERKUNG;\n",
         {},
         {}},
        {"wrong database path", "", "", {}, test::EmbeddedFirmenIni(missing)},
        {"database path in a missing directory",
         "",
         "",
         {},
         test::EmbeddedFirmenIni(program_.Directory() + "/fehlt/firma.fdb")},
        // Unlike a server that does not answer (nothing listens on port 1): that may pass.
        {"server unreachable",
         "",
         "",
         {},
         "[CONNECTION1]\r\nServer=127.0.0.1\r\nPort=1\r\nDataBase=/x.fdb\r\n",
         true},
    };
    for (const auto& c : cases)
        ExpectVerdict(
            program_, service_, summary_, c,
            [&](const char* sql) {
                if (*sql != '\0')
                    db_.exec(sql);
            },
            test::EmbeddedFirmenIni(db_.path()));
    // Mended, the same run succeeds: nothing of the faults stayed behind.
    EXPECT_EQ(program_
                  .Run({"-g", "-fid", "17", "-pw", "geheim", "-summary", summary_},
                       service_.clientEnvironment())
                  .exitCode,
              0);
}

// Through a server: a refused login, a user the server does not know, a database it does not
// have.
TEST_F(RunSummary, AFaultOfTheSetUpOnAServerNeedsAPerson) {
    if (const std::string why = test::ServerDatabase::Unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const test::ServerDatabase server;
    server.exec(test::kOneEmployeeWorkshop);
    const std::string good = server.FirmenIni("127.0.0.1");
    std::string wrongPath = good;
    wrongPath.replace(wrongPath.find(server.path()), server.path().size(),
                      server.path() + ".fehlt");
    const SetUpFault cases[] = {
        {"refused login", "", "", {{"ZEITSYNC_DB_PASSWORD", "falsch"}}, good},
        {"unknown user", "", "", {{"ZEITSYNC_DB_USER", "NIEMAND"}}, good},
        {"wrong database path", "", "", {}, wrongPath},
    };
    for (const auto& c : cases)
        ExpectVerdict(
            program_, service_, summary_, c, [](const char*) {}, good);
}

TEST_F(RunSummary, RefusedSwitchesAndUnwritableFilesAreReported) {
    auto r = program_.Run({"-fid", "17", "-summary", summary_});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(Parse(summary_)["exitCode"].GetInt(), 2);
    EXPECT_EQ(Text(Parse(summary_)["error"]), "Passwort (Parameter pw) fehlt");

    r = program_.Run({"-fid", "17", "-pw", "x", "-summary"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.output,
              "Exception: Parameter summary ohne Wert (die Datei für die Zusammenfassung des "
              "Laufs)\r\n");

    // A run that succeeded but could not leave its summary must not look like a success.
    r = program_.Run({"-fid", "17", "-pw", "x", "-summary", "/nonexistent/dir/lauf.json"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.output,
              "Exception: Die Zusammenfassung /nonexistent/dir/lauf.json ließ sich nicht "
              "schreiben: im Verzeichnis /nonexistent/dir lässt sich keine Datei anlegen: No "
              "such file or directory\r\n");
}

}  // namespace
}  // namespace zs
