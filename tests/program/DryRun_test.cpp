// The dry run through the real executable: it shows what a run would send, write, book and
// refuse, sends no upload and no delete request, and leaves the database as it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/InstalledProgram.h"
#include "support/Json.h"
#include "support/StandinService.h"
#include "support/TestDatabase.h"
#include "support/Workshop.h"
#include "sync/dryrun/DryRunReport.h"

namespace zs {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Rows = std::vector<std::vector<std::string>>;

// 2026-12-07 is a Monday. E1 works 06:52 to 16:08 (both ends of the day, pulled to the shift
// 07:00 to 16:00 by the 15-minute tolerances) and comes back in the evening (overtime); E2 has
// no roster entry; the third record ends before it starts and is kept marked ZEIT(5).
constexpr const char* kScenario =
    R"({"zeiten":[)"
    R"({"ANFANG":"2026-12-07 06:52:00","ENDE":"2026-12-07 16:08:00","MINUMM":"E1","TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":"Tag","KENNZEICHEN":"B"},)"
    R"({"ANFANG":"2026-12-07 17:00:00","ENDE":"2026-12-07 18:30:00","MINUMM":"E1","TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":"Abend","KENNZEICHEN":null},)"
    R"({"ANFANG":"2026-12-07 08:00:00","ENDE":"2026-12-07 09:00:00","MINUMM":"E2","TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":"","KENNZEICHEN":null},)"
    R"({"ANFANG":"2026-12-08 10:00:00","ENDE":"2026-12-07 09:00:00","MINUMM":"E1","TANUMM":"WART","OFNUMM":null,"ANUMM":null,"BEMERKUNG":"","KENNZEICHEN":null}],)"
    R"("mitzeiten":[{"MINUMM":"E1","MIARBSTART":"2026-12-07 06:52:00",)"
    R"("MITATSTART":"2026-12-07 17:00:00","LASTTS":"2026-12-07 17:00:00"}]})";

// Dump reads each of these tables before and after a dry run, so a change to any of them fails the
// comparison.
constexpr const char* kTables[] = {"ZEITDAT", "ZEITERFA", "MITARBEI",  "TAETIGKE",
                                   "AUFTRAG", "DIENSTPL", "SCHICHTEN", "TABZL",
                                   "PFADE",   "INIFILE",  "LISTENINI"};

// Keeps only the log messages that begin with `prefix`. `rfind(prefix, 0) == 0` tests for a prefix
// because it only looks for a match starting at position 0.
std::vector<std::string> Lines(const std::string& output, const std::string& prefix) {
    std::vector<std::string> lines;
    for (const std::string& line : test::LogMessages(output))
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

// Gives a column value with two decimals, the way the dry run prints hours. `"<NULL>"` becomes
// 0.00, and 6.8666 becomes "6.87". Any other text that is not a number makes `std::stod` throw.
std::string Hours(const std::string& text) {
    char out[32];
    std::snprintf(out, sizeof out, "%.2f", text == "<NULL>" ? 0.0 : std::stod(text));
    return out;
}

// A null or empty column becomes "-", the way the dry run prints absent values, as in "ANUMM -".
std::string Text(const std::string& text) {
    return text == "<NULL>" || text.empty() ? "-" : text;
}

class DryRun : public ::testing::Test {
  protected:
    // The two 15-minute tolerances pull E1's 06:52 start to 07:00 and the 16:08 end to 16:00. The
    // 19.0–20.0 row is left out later by `ZEANFANG <> 19`, so only this run's bookings are
    // compared.
    void SetUp() override {
        db_.exec(
            std::string(test::kOneEmployeeWorkshop) +
            "INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'BDETOLANFA', '15');\n"
            "INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'BDETOLENDE', '15');\n"
            // Booked earlier, before the day's records: a dry run must show only its own rows.
            "INSERT INTO ZEITERFA (ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZEENDE, ZETARMTAT) VALUES "
            "('E1', '2026-12-07', 19.0, 20.0, 'WART');");
    }

    test::ProcessResult Run(std::vector<std::string> args) const {
        for (const char* a : {"-fid", "17", "-pw", "geheim"})
            args.emplace_back(a);
        return program_.Run(args, service_.clientEnvironment());
    }

    // Every row of every table the program knows, and the file as it lies on the disk.
    std::vector<Rows> Dump() const {
        // `order by 1, 2` gives each table a fixed row order, so two dumps are equal only when
        // their rows are.
        std::vector<Rows> tables;
        for (const char* table : kTables)
            tables.push_back(db_.rows(std::string("select * from ") + table + " order by 1, 2"));
        return tables;
    }

    std::vector<std::string> RequestPaths() const {
        std::vector<std::string> paths;
        for (const auto& r : service_.requests())
            paths.push_back(r.path);
        return paths;
    }

    // The booked rows as the dry run prints them.
    std::vector<std::string> BookedAsPrinted(const std::string& after) const {
        // Rebuilds, from the stored ZEITERFA rows, the line a dry run prints for each booking, so
        // the real run can be compared line by line with what the dry run showed. `after` is the
        // where condition.
        std::vector<std::string> lines;
        for (const auto& r : db_.rows(
                 "select ZEMINUMM, cast(ZEAUFZDAT as char(10)), ZEANFANG, ZEENDE, ZEPAUSEN, "
                 "ZEPAUBEZ, ZETARMTAT, ZEUESTDKZ, ZEZUKZ, ZEZUME, ZEOFNUMM from ZEITERFA where " +
                 after + " order by ZEMINUMM, ZEAUFZDAT, ZEANFANG")) {
            // The cast gives the date as 2026-12-07. The start and end appear twice, once as a
            // clock time and once as hours through Hours, for example "ZEANFANG 7.00".
            lines.push_back("Probelauf ZEITERFA: MINUMM " + r[0] + ", DATUM " + r[1] + ", " +
                            DryRunReport::Uhrzeit(std::stod(r[2])) + "-" +
                            DryRunReport::Uhrzeit(std::stod(r[3])) + " (ZEANFANG " + Hours(r[2]) +
                            ", ZEENDE " + Hours(r[3]) + "), Pausen " + Hours(r[4]) +
                            ", bezahlte Pausen " + Hours(r[5]) + ", Tätigkeit " + Text(r[6]) +
                            ", Überstunden " + Text(r[7]) + ", Zulage " + Text(r[8]) + " " +
                            Hours(r[9]) + ", Angebot " + Text(r[10]));
        }
        return lines;
    }

    test::TestDatabase db_;
    test::InstalledProgram program_{db_.path()};
    test::StandinService service_{test::StandinOptions{.scenario = kScenario}};
};

// With -dry, -s prints the upload document instead of sending it, and records the counts in the
// summary.
TEST_F(DryRun, UploadShowsTheDocumentAndSendsNothing) {
    const std::string summary = program_.Directory() + "/lauf.json";
    const auto r = Run({"-dry", "-s", "-summary", summary});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(RequestPaths(), IsEmpty());
    const auto shown = Lines(r.output, "Probelauf syncdata3.php (nicht gesendet): ");
    ASSERT_EQ(shown.size(), 1u) << r.output;
    EXPECT_THAT(shown[0], HasSubstr(R"({"FirmenID": 17,"Passwort": "*)" + std::string(40, 'x') +
                                    R"(","mitarbeiter": [{"Numm": "E1","Name": "Eins",)"));
    EXPECT_THAT(shown[0], HasSubstr(R"("auftraege": [{"Of": "O1","A": "A1",)"));
    // The output must not contain the digest the service expects, taken from its second character
    // on.
    EXPECT_THAT(r.output, ::testing::Not(HasSubstr(service_.expectedDigest().substr(1))));
    EXPECT_THAT(test::LogMessages(r.output).back(), "Probelauf beendet: nichts gesendet");
    const auto uploaded = test::ReadJson(summary);
    EXPECT_TRUE(uploaded["dryRun"].GetBool());
    EXPECT_EQ(uploaded["counts"]["employeesUploaded"].GetUint64(), 1u);
    EXPECT_EQ(uploaded["counts"]["activitiesUploaded"].GetUint64(), 1u);
    EXPECT_EQ(uploaded["counts"]["ordersUploaded"].GetUint64(), 1u);

    // --dry-run is the same switch; without it the document goes out.
    EXPECT_EQ(Run({"--dry-run", "-s"}).exitCode, 0);
    EXPECT_THAT(RequestPaths(), IsEmpty());
    ASSERT_EQ(Run({"-s"}).exitCode, 0);
    EXPECT_THAT(RequestPaths(), ::testing::ElementsAre("/syncdata3.php"));
}

// The dry run still fetches getdata4.php but must leave both the tables and the file unchanged.
TEST_F(DryRun, DownloadShowsRowsBookingsAndRefusalsAndChangesNothing) {
    const std::vector<Rows> before = Dump();
    const std::string bytes = test::ReadFile(db_.path());
    const std::string summary = program_.Directory() + "/lauf.json";

    const auto dry = Run({"-dry", "-g", "-z", "-summary", summary});
    ASSERT_EQ(dry.exitCode, 0) << dry.output;
    EXPECT_THAT(RequestPaths(), ::testing::ElementsAre("/getdata4.php"));
    // Comparing the raw bytes catches any change to the file, even one that no table row shows.
    EXPECT_EQ(test::ReadFile(db_.path()) == bytes, true) << "the database file changed";
    EXPECT_EQ(Dump(), before);

    // Hours are minutes over 60. 06:52 gives 6 + 52/60 = 6.867, printed 6.87, and 16:08 gives
    // 16.133, printed 16.13. The last record ends before it starts, so its line carries its error.
    EXPECT_THAT(
        Lines(dry.output, "Probelauf ZEITDAT "),
        ::testing::ElementsAre(
            "Probelauf ZEITDAT zeiten[0]: MINUMM E1, DATUM 2026-12-07, 06:52-16:08 (ANFANG 6.87, "
            "ENDE 16.13), TANUMM WART, ANUMM -, OFNUMM -, KENNZEICHEN B",
            "Probelauf ZEITDAT zeiten[1]: MINUMM E1, DATUM 2026-12-07, 17:00-18:30 (ANFANG 17.00, "
            "ENDE 18.50), TANUMM WART, ANUMM -, OFNUMM -, KENNZEICHEN -",
            "Probelauf ZEITDAT zeiten[2]: MINUMM E2, DATUM 2026-12-07, 08:00-09:00 (ANFANG 8.00, "
            "ENDE 9.00), TANUMM WART, ANUMM -, OFNUMM -, KENNZEICHEN -",
            StartsWith("Probelauf ZEITDAT zeiten[3]: MINUMM E1, DATUM 2026-12-08, 10:00-09:00 "
                       "(ANFANG 10.00, ENDE 9.00), TANUMM WART, ANUMM -, OFNUMM -, KENNZEICHEN "
                       "-, FEHLER ZEIT(5): ")));
    // E2 has no roster entry, so its record is refused with a ZEIT code that is checked again
    // after the real run.
    const auto refused = Lines(dry.output, "Probelauf abgewiesen: ");
    ASSERT_EQ(refused.size(), 1u) << dry.output;
    EXPECT_THAT(refused[0], StartsWith("Probelauf abgewiesen: MINUMM E2, DATUM 2026-12-07, "
                                       "08:00-09:00: ZEIT("));
    const auto booked = Lines(dry.output, "Probelauf ZEITERFA: ");
    EXPECT_GE(booked.size(), 2u) << dry.output;
    EXPECT_THAT(booked, Contains(HasSubstr("07:00-16:00")));
    EXPECT_THAT(test::LogMessages(dry.output).back(),
                "Probelauf beendet: nichts gespeichert, deldata.php nicht gesendet");
    const auto done = test::ReadJson(summary);
    EXPECT_TRUE(done["dryRun"].GetBool());
    // The summary holds the counts of work the dry run only showed.
    EXPECT_EQ(done["counts"]["recordsImported"].GetUint64(), 3u);
    EXPECT_EQ(done["counts"]["startStatesApplied"].GetUint64(), 1u);
    EXPECT_EQ(done["counts"]["recordsBooked"].GetUint64(), 2u);

    // The real run books exactly what the dry run showed and refuses what it refused.
    const auto real = Run({"-g", "-z"});
    ASSERT_EQ(real.exitCode, 0) << real.output;
    // The real run's bookings, ordered by employee, date and start, must equal the lines the dry
    // run printed.
    EXPECT_EQ(BookedAsPrinted("ZEANFANG <> 19"), booked);
    // The seven characters cover "ZEIT(", one digit and ")".
    const auto code = refused[0].substr(refused[0].find("ZEIT("), 7);
    // The real run stores the same refusal code in E2's ZEITDAT row.
    EXPECT_EQ(db_.rows("select FEHLER from ZEITDAT where MINUMM = 'E2'"), Rows{{code}});
    EXPECT_THAT(RequestPaths(), Contains("/deldata.php"));
}

// The two switches together end at exit 3 without any request to the service.
TEST_F(DryRun, NotWithTheCheck) {
    const auto r = Run({"-check", "-dry"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_THAT(r.output, HasSubstr("-dry nicht zusammen mit -check"));
    EXPECT_THAT(RequestPaths(), IsEmpty());
}

}  // namespace
}  // namespace zs
