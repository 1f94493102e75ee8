// The quarantine file as a file through the real executable: whatever stands in it (an element
// nested however deep, a line an editor left without its line break, lines of another firm),
// whatever stands at its place (a FIFO), and what an interrupted rewrite left beside it, no
// run, -wartend or -check stops, hangs or misreports.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/InstalledProgram.h"
#include "support/StandinService.h"
#include "support/TestDatabase.h"
#include "support/Workshop.h"

namespace zs {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Rows = std::vector<std::vector<std::string>>;

std::string Zeit(const std::string& minumm, const std::string& anfang, const std::string& ende) {
    return R"({"ANFANG":")" + anfang + R"(","ENDE":")" + ende + R"(","MINUMM":")" + minumm +
           R"(","TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":"b","KENNZEICHEN":null})";
}

std::string Reply(const std::vector<std::string>& zeiten) {
    std::string out;
    for (const auto& z : zeiten)
        out += (out.empty() ? "" : ",") + z;
    return R"({"zeiten":[)" + out + R"(],"mitzeiten":[]})";
}

// A line of the file as a run writes it; `firmId` empty leaves that member out.
std::string Line(const std::string& id, const std::string& firmId, const std::string& element,
                 const std::string& reason = "zeiten[0]: abgewiesen") {
    return R"({"id":")" + id + R"(","time":"2026-12-07T06:15:00Z",)" +
           (firmId.empty() ? "" : R"("firmId":)" + firmId + ",") +
           R"("where":"zeiten[0]","retry":true,"reason":")" + reason + R"(","element":)" + element +
           "}\n";
}

// 2026-12-07 is a Monday: E1 is on the day shift.
const std::string kEight = Zeit("E1", "2026-12-07 08:00:00", "2026-12-07 09:00:00");
const std::string kTen = Zeit("E1", "2026-12-07 10:00:00", "2026-12-07 11:00:00");
const std::string kBadDate = Zeit("E1", "2026-02-30 08:00:00", "2026-02-30 09:00:00");
const std::string kBadEnd = Zeit("E1", "2026-12-07 13:00:00", "2026-12-07 25:00:00");

class QuarantineFileRuns : public ::testing::Test {
  protected:
    void SetUp() override {
        db_.exec(test::kOneEmployeeWorkshop);
        service_ =
            std::make_unique<test::StandinService>(test::StandinOptions{.scenario = Reply({})});
    }

    void Deliver(const std::string& body) {
        service_->setReplies({{.path = "getdata4.php", .body = body}});
    }

    std::map<std::string, std::string> Environment() const {
        auto env = service_->clientEnvironment();
        env["LC_ALL"] = "C";
        return env;
    }

    test::ProcessResult Run(std::vector<std::string> switches = {"-g", "-z", "-v"}) const {
        switches.insert(switches.end(), {"-fid", "17", "-pw", "geheim", "-summary", Summary()});
        return program_.Run(switches, Environment());
    }
    test::ProcessResult Wartend() const {
        return program_.Run({"-wartend", "-fid", "17"}, Environment());
    }
    test::ProcessResult Check() const {
        return program_.Run({"-check", "-fid", "17", "-pw", "geheim"}, Environment());
    }

    std::string Summary() const { return program_.Directory() + "/summary.json"; }
    std::size_t SummaryCount(const char* name) const {
        rapidjson::Document d;
        const std::string text = test::ReadFile(Summary());
        d.Parse(text.c_str());
        EXPECT_FALSE(d.HasParseError()) << text;
        return d["counts"][name].GetUint64();
    }

    int DeleteRequests() const {
        int n = 0;
        for (const auto& r : service_->requests())
            n += r.path == "/deldata.php";
        return n;
    }

    // The state directory as a run makes it, with `content` in the file.
    void PlaceFile(const std::string& content) const {
        std::filesystem::create_directory(program_.StateDirectory());
        std::filesystem::permissions(program_.StateDirectory(), std::filesystem::perms::owner_all);
        test::WriteFile(File(), content);
    }
    std::string File() const { return program_.StateDirectory() + "/quarantaene-17.jsonl"; }
    std::vector<std::string> FileLines() const {
        std::vector<std::string> lines;
        const std::string text = test::ReadFile(File());
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos;
             at = end + 1)
            lines.push_back(text.substr(at, end - at));
        return lines;
    }

    Rows Booked() const {
        return db_.rows(
            "select ZEMINUMM, cast(ZEAUFZDAT as char(10)), ZEANFANG, ZEENDE from ZEITERFA "
            "order by ZEMINUMM, ZEAUFZDAT, ZEANFANG");
    }

    test::TestDatabase db_;
    test::InstalledProgram program_{db_.path()};
    std::unique_ptr<test::StandinService> service_;
};

// The download's reader sets aside an element nested 200,000 deep; every reader of the file
// is as bounded. A line that is cut off just as deep cannot be read: it is listed as
// unreadable and kept. Neither stops a run, -wartend or -check, and each run's other work is
// done and its delete request sent.
TEST_F(QuarantineFileRuns, AnElementNestedDeepStopsNoRunAndNoListing) {
    constexpr std::size_t kDepth = 200000;
    const std::string deep = std::string(kDepth, '[') + std::string(kDepth, ']');
    const std::string cutOff = R"({"id":"C0","firmId":17,"element":)" + std::string(kDepth, '[');
    PlaceFile(cutOff + "\n");

    Deliver(Reply({kEight, deep}));
    const auto first = Run();
    ASSERT_EQ(first.signal, 0) << first.output;
    EXPECT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(DeleteRequests(), 1);
    EXPECT_EQ(Booked(), (Rows{{"E1", "2026-12-07", "8", "9"}}));
    EXPECT_EQ(SummaryCount("recordsQuarantined"), 1u);
    EXPECT_EQ(SummaryCount("quarantineWaiting"), 2u);
    auto lines = FileLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], cutOff);
    EXPECT_THAT(lines[1], HasSubstr(R"("where":"zeiten[1]")"));
    EXPECT_THAT(lines[1], HasSubstr(R"(,"element":)" + deep + "}"));

    Deliver(Reply({kTen}));
    const auto second = Run();
    ASSERT_EQ(second.signal, 0) << second.output;
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(DeleteRequests(), 2);
    EXPECT_EQ(Booked(), (Rows{{"E1", "2026-12-07", "8", "9"}, {"E1", "2026-12-07", "10", "11"}}));
    EXPECT_EQ(SummaryCount("quarantineWaiting"), 2u);
    lines = FileLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], cutOff);
    EXPECT_THAT(lines[1], HasSubstr(R"(,"element":)" + deep + "}"));

    const auto wartend = Wartend();
    ASSERT_EQ(wartend.signal, 0) << wartend.output.substr(0, 2000);
    EXPECT_EQ(wartend.exitCode, 0) << wartend.output.substr(0, 2000);
    EXPECT_THAT(wartend.output, HasSubstr(": 2 Elemente warten"));
    EXPECT_THAT(wartend.output, HasSubstr("  unlesbare Zeile (von Hand prüfen und aus der Datei "
                                          "löschen): {\"id\":\"C0\""));
    EXPECT_THAT(wartend.output, HasSubstr(": ein Objekt erwartet, gefunden: eine Liste"));
    // Listed, not printed whole.
    EXPECT_LT(wartend.output.size(), 4000u) << wartend.output.substr(0, 2000);

    const auto check = Check();
    ASSERT_EQ(check.signal, 0) << check.output;
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_THAT(check.output, HasSubstr("/quarantaene-17.jsonl: 2 Elemente warten"));
}

// A file saved without its last line break (as some editors save it): what a run keeps aside
// next starts on a line of its own, so that each line is one element that can be read and
// deleted alone.
TEST_F(QuarantineFileRuns, AnAppendStartsOnALineOfItsOwn) {
    Deliver(Reply({kBadDate}));
    ASSERT_EQ(Run().exitCode, 0);
    std::string saved = test::ReadFile(File());
    ASSERT_EQ(saved.back(), '\n');
    saved.pop_back();
    test::WriteFile(File(), saved);

    Deliver(Reply({kBadEnd}));
    const auto r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto lines = FileLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], saved);
    for (const std::string& line : lines) {
        rapidjson::Document d;
        EXPECT_FALSE(d.Parse(line.c_str(), line.size()).HasParseError()) << line;
    }
    EXPECT_EQ(SummaryCount("quarantineWaiting"), 2u);
    const auto wartend = Wartend();
    EXPECT_THAT(wartend.output, HasSubstr(": 2 Elemente warten"));
    EXPECT_THAT(wartend.output, Not(HasSubstr("unlesbare Zeile")));
}

// A FIFO at the file's place is refused at once, naming the file, by a run (before it stores
// or deletes anything), by -wartend (which still lists the refused records) and by -check;
// none waits for a writer, and the FIFO stays as it was.
TEST_F(QuarantineFileRuns, AFifoAtTheFilesPlaceIsRefusedWithoutWaiting) {
    PlaceFile("");
    std::filesystem::remove(File());
    ASSERT_EQ(mkfifo(File().c_str(), 0600), 0);
    db_.exec(
        "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, FEHLER) VALUES "
        "('E1', '2026-12-08', 8, 9, 'WART', 'ZEIT(3)');\n");
    Deliver(Reply({kEight}));
    const std::string refusal =
        "Die Quarantänedatei " + File() + " lässt sich nicht lesen: ist keine gewöhnliche Datei";
    // A run that waits for a writer is stopped, and fails the test, rather than hanging it.
    const auto bounded = [&](const std::vector<std::string>& args) {
        const auto run = program_.Start(args, Environment());
        if (!run->WaitForOutput(refusal, 60000))
            run->Kill();
        return run->Wait();
    };

    const auto r = bounded({"-g", "-z", "-v", "-fid", "17", "-pw", "geheim"});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_THAT(r.output, HasSubstr("Exception: " + refusal));
    EXPECT_EQ(DeleteRequests(), 0);
    EXPECT_EQ(db_.value("select count(*) from ZEITDAT"), "1");

    const auto wartend = bounded({"-wartend", "-fid", "17"});
    EXPECT_EQ(wartend.signal, 0);
    EXPECT_EQ(wartend.exitCode, 3) << wartend.output;
    EXPECT_THAT(wartend.output, HasSubstr("abgewiesene Sätze in ZEITDAT: 1"));
    EXPECT_THAT(wartend.output, HasSubstr("Exception: " + refusal));

    const auto check = bounded({"-check", "-fid", "17", "-pw", "geheim"});
    EXPECT_EQ(check.signal, 0);
    EXPECT_EQ(check.exitCode, 3) << check.output;
    EXPECT_THAT(check.output, HasSubstr("FEHLER  Zustandsverzeichnis: Exception: " + refusal));

    struct stat st {};
    ASSERT_EQ(lstat(File().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A rewrite of the file stopped between making its new content and putting it in place
// leaves that content under a temporary name; the next run removes it. Only such leftovers
// of this firm's file go: not a name that merely looks alike, not another firm's, not a link
// (nor what it leads to), not a directory.
TEST_F(QuarantineFileRuns, ARunRemovesWhatAnInterruptedRewriteLeft) {
    PlaceFile("");
    const std::string dir = program_.StateDirectory();
    const std::string leftover = File() + ".tmp-0badc0de";
    test::WriteFile(leftover, Line("AA", "17", kEight));
    const std::string outside = program_.Directory() + "/outside";
    test::WriteFile(outside, "draußen");
    const std::vector<std::string> kept = {File() + ".tmp-0badc0d",
                                           File() + ".tmp-0BADC0DE",
                                           File() + ".tmp-0badc0de0",
                                           File() + ".tmp-0badc0dx",
                                           dir + "/quarantaene-18.jsonl.tmp-0badc0de",
                                           dir + "/summary.json.tmp-0badc0de"};
    for (const std::string& name : kept)
        test::WriteFile(name, "x");
    std::filesystem::create_symlink(outside, File() + ".tmp-11111111");
    std::filesystem::create_directory(File() + ".tmp-22222222");

    Deliver(Reply({kEight}));
    const auto r = Run({"-g", "-v"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(leftover)));
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(name)) << name;
    EXPECT_TRUE(std::filesystem::is_symlink(File() + ".tmp-11111111"));
    EXPECT_EQ(test::ReadFile(outside), "draußen");
    EXPECT_TRUE(std::filesystem::is_directory(File() + ".tmp-22222222"));
}

// -wartend reads the database in a private copy, as -check does: a run scheduled beside it
// finds the file as it was, never opened by another engine instance.
TEST_F(QuarantineFileRuns, WartendLeavesTheDatabaseFileAsItWas) {
    db_.exec(
        "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, FEHLER) VALUES "
        "('E1', '2026-12-08', 8, 9, 'WART', 'ZEIT(3)');\n");
    const std::string before = test::ReadFile(db_.path());
    const auto r = Wartend();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("abgewiesene Sätze in ZEITDAT: 1"));
    EXPECT_TRUE(test::ReadFile(db_.path()) == before) << "the database file changed";
}

// Only the lines of the run's firm are tried again; -wartend says so of the others, and a run
// leaves them as it was told.
TEST_F(QuarantineFileRuns, WartendSaysWhichLinesAreNotTriedAgain) {
    PlaceFile(Line("AA", "17", kEight) + Line("BB", "18", kTen) +
              Line("CC", "", Zeit("E1", "2026-12-07 12:00:00", "2026-12-07 13:00:00")));
    const auto wartend = Wartend();
    ASSERT_EQ(wartend.exitCode, 0) << wartend.output;
    const auto listed = [&](const std::string& start) {
        const std::string begin = "\r\n  MINUMM E1, " + start;
        if (const std::size_t at = wartend.output.find(begin); at != std::string::npos)
            return wartend.output.substr(at + 2, wartend.output.find("\r\n", at + 2) - at - 2);
        ADD_FAILURE() << start << " not listed in\n" << wartend.output;
        return std::string();
    };
    EXPECT_THAT(listed("2026-12-07 08:00:00"), HasSubstr("jeder Abruf versucht es erneut"));
    EXPECT_THAT(listed("2026-12-07 10:00:00"),
                HasSubstr("Zeile der Firma 18, nicht 17: wird nicht erneut versucht"));
    EXPECT_THAT(listed("2026-12-07 12:00:00"),
                HasSubstr("Zeile ohne Firmennummer: wird nicht erneut versucht"));

    Deliver(Reply({}));
    ASSERT_EQ(Run().exitCode, 0);
    EXPECT_EQ(Booked(), (Rows{{"E1", "2026-12-07", "8", "9"}}));
    const auto lines = FileLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], HasSubstr(R"("id":"BB")"));
    EXPECT_THAT(lines[1], HasSubstr(R"("id":"CC")"));
}

}  // namespace
}  // namespace zs
