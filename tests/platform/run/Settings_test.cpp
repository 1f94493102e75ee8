#include "platform/run/Settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "platform/run/Errors.h"

namespace zs {
namespace {

using ::testing::HasSubstr;

// One setting set for the life of the object, read again on both ends.
class ScopedSetting {
  public:
    ScopedSetting(const char* name, const char* value) : name_(name) {
        setenv(name, value, 1);
        Settings::Load();
    }
    ~ScopedSetting() {
        unsetenv(name_);
        Settings::Load();
    }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

  private:
    const char* name_;
};

std::string ProblemOf(const char* name, const char* value) {
    const ScopedSetting setting(name, value);
    try {
        Settings::Check();
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

TEST(Settings, NumbersAreDigitsWithinTheirRange) {
    const struct {
        const char* name;
        const char* value;
        const char* problem;  // empty: accepted
    } cases[] = {
        {"ZEITSYNC_HTTP_TIMEOUT", "1", ""},
        {"ZEITSYNC_HTTP_TIMEOUT", "3600", ""},
        {"ZEITSYNC_HTTP_TIMEOUT", "3601",
         "ZEITSYNC_HTTP_TIMEOUT ist keine Anzahl Sekunden (ganze Zahl von 1 bis 3600): \"3601\""},
        {"ZEITSYNC_HTTP_TIMEOUT", "999999999",
         "ZEITSYNC_HTTP_TIMEOUT ist keine Anzahl Sekunden (ganze Zahl von 1 bis 3600): "
         "\"999999999\""},
        {"ZEITSYNC_HTTP_TIMEOUT", "0",
         "ZEITSYNC_HTTP_TIMEOUT ist keine Anzahl Sekunden (ganze Zahl von 1 bis 3600): \"0\""},
        {"ZEITSYNC_HTTP_TIMEOUT", " 5",
         "ZEITSYNC_HTTP_TIMEOUT ist keine Anzahl Sekunden (ganze Zahl von 1 bis 3600): \" 5\""},
        {"ZEITSYNC_DB_CONNECT_TIMEOUT", "-5",
         "ZEITSYNC_DB_CONNECT_TIMEOUT ist keine Anzahl Sekunden (ganze Zahl von 1 bis 3600): "
         "\"-5\""},
        {"ZEITSYNC_LOG_MAX_BYTES", "+5",
         "ZEITSYNC_LOG_MAX_BYTES ist keine Anzahl Bytes (ganze Zahl von 1 bis 1099511627776): "
         "\"+5\""},
        {"ZEITSYNC_LOG_MAX_BYTES", "1099511627776", ""},
        {"ZEITSYNC_LOG_MAX_BYTES", "99999999999999999999",
         "ZEITSYNC_LOG_MAX_BYTES ist keine Anzahl Bytes (ganze Zahl von 1 bis 1099511627776): "
         "\"99999999999999999999\""},
        {"ZEITSYNC_MAX_REPLY_MB", "4095", ""},
        {"ZEITSYNC_MAX_REPLY_MB", "4096",
         "ZEITSYNC_MAX_REPLY_MB ist keine Größe in MiB (ganze Zahl von 1 bis 4095): \"4096\""},
        {"ZEITSYNC_MAX_REPLY_MB", "0x10",
         "ZEITSYNC_MAX_REPLY_MB ist keine Größe in MiB (ganze Zahl von 1 bis 4095): \"0x10\""},
        {"ZEITSYNC_SERVICE_URL", "https://dienst.example/zeit/", ""},
        {"ZEITSYNC_SERVICE_URL", "http://dienst.example/zeit/",
         "ZEITSYNC_SERVICE_URL ist keine https-Adresse mit \"/\" am Ende: "
         "http://dienst.example/zeit/"},
        {"ZEITSYNC_SERVICE_URL", "https://nutzer:geheim@dienst.example/zeit",
         "ZEITSYNC_SERVICE_URL ist keine https-Adresse mit \"/\" am Ende: "
         "https://***@dienst.example/zeit"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProblemOf(c.name, c.value), c.problem) << c.name << "=" << c.value;
}

TEST(Settings, AMalformedValueIsRaisedWhenAskedForAndEveryOneIsNamed) {
    const ScopedSetting timeout("ZEITSYNC_HTTP_TIMEOUT", "zwei");
    const ScopedSetting reply("ZEITSYNC_MAX_REPLY_MB", "-1");
    EXPECT_THROW(Settings::Number(Setting::HttpTimeout), Exception);
    EXPECT_EQ(Settings::Number(Setting::DbConnectTimeout), 30);
    try {
        Settings::Check();
        ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
        EXPECT_THAT(e.what(), HasSubstr("ZEITSYNC_HTTP_TIMEOUT ist keine Anzahl Sekunden"));
        EXPECT_THAT(e.what(), HasSubstr("; ZEITSYNC_MAX_REPLY_MB ist keine Größe in MiB"));
    }
}

// An empty variable is no setting at all, whatever kind it is: the default holds.
TEST(Settings, EmptyMeansUnset) {
    for (const SettingRow& row : Settings::Table()) {
        const ScopedSetting empty(row.name, "");
        EXPECT_NO_THROW(Settings::Check()) << row.name;
        EXPECT_FALSE(Settings::IsSet(row.setting)) << row.name;
        const auto text = Settings::Text(row.setting);
        EXPECT_EQ(text.has_value(), row.defaultValue != nullptr) << row.name;
        if (text) {
            EXPECT_EQ(*text, row.defaultValue) << row.name;
        }
    }
    const ScopedSetting user("ZEITSYNC_DB_USER", "LOHN");
    EXPECT_TRUE(Settings::IsSet(Setting::DbUser));
    EXPECT_EQ(Settings::Text(Setting::DbUser), "LOHN");
}

// The documents that list the settings, against the table. A setting the program reads that
// a document lacks, or a name it lists that the program does not read, fails by its name.
std::string Source(const std::string& path) {
    std::ifstream in(std::string(ZEITSYNC_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << path;
    return text.str();
}

std::set<std::string> Names(const std::string& text, const std::string& pattern) {
    std::set<std::string> names;
    const std::regex re(pattern);
    for (auto m = std::sregex_iterator(text.begin(), text.end(), re); m != std::sregex_iterator();
         ++m)
        names.insert((*m)[1]);
    return names;
}

std::set<std::string> UserSettings() {
    std::set<std::string> names;
    for (const SettingRow& row : Settings::Table())
        if (row.forUsers)
            names.insert(row.name);
    return names;
}

void ExpectSame(const std::set<std::string>& listed, const std::set<std::string>& expected,
                const std::string& where) {
    for (const auto& name : expected)
        EXPECT_TRUE(listed.count(name)) << where << " lacks " << name;
    for (const auto& name : listed)
        EXPECT_TRUE(expected.count(name)) << where << " lists " << name << ", which is not read";
}

// The section between "= UMGEBUNG" and the next "= ".
std::string ManualEnvironment() {
    const std::string manual = Source("docs/zeitsync.1.txt");
    const auto start = manual.find("\n= UMGEBUNG");
    const auto end = manual.find("\n= ", start + 1);
    return manual.substr(start, end - start);
}

TEST(SettingsDocuments, TheManualDescribesEachSettingAsTheTableDoes) {
    const std::string section = ManualEnvironment();
    ExpectSame(Names(section, R"(\n(ZEITSYNC_[A-Z_]+) :: )"), UserSettings(),
               "docs/zeitsync.1.txt, UMGEBUNG");
    for (const SettingRow& row : Settings::Table()) {
        if (row.forUsers) {
            EXPECT_THAT(section, HasSubstr("\n" + std::string(row.name) + " :: " + row.help + "\n"))
                << "docs/zeitsync.1.txt, UMGEBUNG: the line of " << row.name << " is not the "
                << "table's text";
        }
    }
}

TEST(SettingsDocuments, TheInstallGuidesTableListsEachSetting) {
    const std::string readme = Source("docs/install.md");
    const auto start = readme.find("| Setting | Purpose |");
    ASSERT_NE(start, std::string::npos);
    const auto end = readme.find("\n\n", start);
    std::set<std::string> listed;
    for (const auto& name : Names(readme.substr(start, end - start), R"(`(ZEITSYNC_[A-Z_]+)`)"))
        listed.insert(name);
    ExpectSame(listed, UserSettings(), "docs/install.md, table of settings");
}

// zeitsync.env names what the program and the alert script of each scheduled run read.
TEST(SettingsDocuments, TheEnvironmentFileNamesEverySettingOfTheRunAndTheAlert) {
    std::set<std::string> expected = UserSettings();
    for (const auto& name : Names(Source("examples/zeitsync-alert"), R"(\$\{?(ZEITSYNC_[A-Z_]+))"))
        expected.insert(name);
    ExpectSame(Names(Source("packaging/zeitsync.env"), R"((?:^|\n)#?(ZEITSYNC_[A-Z_]+)=)"),
               expected, "packaging/zeitsync.env");
}

}  // namespace
}  // namespace zs
