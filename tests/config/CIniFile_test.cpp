/*
 * Drives TDBIniFile against a test Firebird database. SetUp fills INIFILE (keyed by SECTION and
 * NAME) and LISTENINI (keyed by SECTION and IDENT), and each test opens a store whose first
 * constructor argument picks the table: 1 for INIFILE and 2 for LISTENINI. Reads go through the
 * store, while Stored and db.value query the tables directly, so a write can be checked in the
 * exact text it left behind. The cases pin down upper-casing of names, how NULL, empty and missing
 * values fall back, conversion errors, the rules for inserting and updating, and the one-section
 * fetch cache.
 */
#include "config/CIniFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/firebird/FbConnection.h"
#include "platform/run/Errors.h"
#include "platform/text/DateTime.h"
#include "support/TestDatabase.h"

namespace zs {
namespace {

class DBIniFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each row feeds one fallback path: NULLWERT is NULL, LEER is empty, MINUS carries blanks
        // and a sign, and the ÜBERSICHT row tests upper-casing beyond ASCII; LISTENINI gets two
        // sections that share the name X.
        db.exec(
            "INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'BDETOLANFA', '5');\n"
            "INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'NULLWERT', NULL);\n"
            "INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'LEER', '');\n"
            "INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'EINS', '1');\n"
            "INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'NULL0', '0');\n"
            "INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'WAHR', 'true');\n"
            "INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'MINUS', ' -12 ');\n"
            "INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'FAKTOR', '1.5');\n"
            "INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'STICHTAG', "
            "'2024-03-11');\n"
            "INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'TEXT', 'abc');\n"
            "INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('ÜBERSICHT', 'LÄNGE', 'groß');\n"
            "INSERT INTO LISTENINI (SECTION, IDENT, WERT) VALUES ('LISTE_A', 'X', 'a1');\n"
            "INSERT INTO LISTENINI (SECTION, IDENT, WERT) VALUES ('LISTE_A', 'Y', 'a2');\n"
            "INSERT INTO LISTENINI (SECTION, IDENT, WERT) VALUES ('LISTE_B', 'X', 'b1');\n");
        db.configure(connection);
        connection.connect();
    }
    void TearDown() override { connection.disconnect(); }

    // Reads WERT straight from the table, bypassing TDBIniFile, so tests see the stored text
    // itself; column is NAME for INIFILE and IDENT for LISTENINI, and names must already be
    // upper-case because the query compares them literally.
    std::string Stored(const std::string& table, const std::string& column,
                       const std::string& section, const std::string& name) const {
        return db.value("select WERT from " + table + " where SECTION='" + section + "' and " +
                        column + "='" + name + "'");
    }

    test::TestDatabase db;
    fb::Connection connection;
};

// Each read is shown as text so that one table holds the cases of every typed read.
struct ReadCase {
    const char* what;
    // Performs one read on the shared store and renders the result as text, so integers, bools,
    // floats and dates fit in one table.
    std::function<std::string(TDBIniFile&)> read;
    std::string expected;
};

TEST_F(DBIniFileTest, TypedReadsOfSingleSettings) {
    // std::to_string prints six decimals, so both sides of a float or date case are compared after
    // the same rounding.
    auto num = [](double v) { return std::to_string(v); };
    // NULL does not fall back alike across types: integer and float return the default, ReadString
    // returns empty text and ReadBool returns false; the word 'true' is not 1 and also reads
    // false.
    const ReadCase cases[] = {
        {"integer",
         [](TDBIniFile& s) { return std::to_string(s.ReadInteger("DEF_LOHN", "BDETOLANFA", 0)); },
         "5"},
        {"integer missing",
         [](TDBIniFile& s) { return std::to_string(s.ReadInteger("DEF_LOHN", "FEHLT", 7)); }, "7"},
        {"integer NULL",
         [](TDBIniFile& s) { return std::to_string(s.ReadInteger("DEF_LOHN", "NULLWERT", 7)); },
         "7"},
        {"integer blanks and sign",
         [](TDBIniFile& s) { return std::to_string(s.ReadInteger("DEF_LOHN", "MINUS", 0)); },
         "-12"},
        {"lower-case names",
         [](TDBIniFile& s) { return std::to_string(s.ReadInteger("def_lohn", "bdetolanfa", 0)); },
         "5"},
        {"umlauts upper-cased",
         [](TDBIniFile& s) { return s.ReadString("übersicht", "länge", "-"); }, "groß"},
        {"bool 1",
         [](TDBIniFile& s) { return std::to_string(s.ReadBool("DEF_LOHN", "EINS", false)); }, "1"},
        {"bool 0",
         [](TDBIniFile& s) { return std::to_string(s.ReadBool("DEF_LOHN", "NULL0", true)); }, "0"},
        {"bool word true",
         [](TDBIniFile& s) { return std::to_string(s.ReadBool("DEF_LOHN", "WAHR", true)); }, "0"},
        {"bool NULL",
         [](TDBIniFile& s) { return std::to_string(s.ReadBool("DEF_LOHN", "NULLWERT", true)); },
         "0"},
        {"bool missing",
         [](TDBIniFile& s) { return std::to_string(s.ReadBool("DEF_LOHN", "FEHLT", true)); }, "1"},
        {"string NULL is empty",
         [](TDBIniFile& s) { return s.ReadString("DEF_LOHN", "NULLWERT", "dflt"); }, ""},
        {"string missing", [](TDBIniFile& s) { return s.ReadString("DEF_LOHN", "FEHLT", "dflt"); },
         "dflt"},
        {"float", [&](TDBIniFile& s) { return num(s.ReadFloat("DEF_LOHN", "FAKTOR", 9)); },
         num(1.5)},
        {"float NULL", [&](TDBIniFile& s) { return num(s.ReadFloat("DEF_LOHN", "NULLWERT", 9)); },
         num(9)},
        {"float empty", [&](TDBIniFile& s) { return num(s.ReadFloat("DEF_LOHN", "LEER", 9)); },
         num(9)},
        {"date", [&](TDBIniFile& s) { return num(s.ReadDate("DEF_LOHN", "STICHTAG", 0)); },
         num(EncodeDate(2024, 3, 11))},
        {"date missing", [&](TDBIniFile& s) { return num(s.ReadDate("DEF_LOHN", "FEHLT", 42)); },
         num(42)},
    };
    // Type 1 binds the store to INIFILE; one store answers every case in turn.
    TDBIniFile store(1, connection);
    for (const auto& c : cases)
        EXPECT_EQ(c.read(store), c.expected) << c.what;
}

TEST_F(DBIniFileTest, TextThatDoesNotConvertNamesTheSetting) {
    // '+-17' has two signs, so it must be refused rather than read as -17.
    db.exec("INSERT INTO INIFILE (SECTION, NAME, WERT) VALUES ('DEF_LOHN', 'ZWEIVORZ', '+-17');");
    // Each pair holds the setting name the error text must contain; the float case asks with
    // lower-case names, so the message carries the upper-cased TEXT and DEF_LOHN, not the spelling
    // given.
    const std::pair<const char*, std::function<void(TDBIniFile&)>> cases[] = {
        {"TEXT", [](TDBIniFile& s) { s.ReadInteger("DEF_LOHN", "TEXT", 0); }},
        {"LEER", [](TDBIniFile& s) { s.ReadInteger("DEF_LOHN", "LEER", 0); }},
        {"ZWEIVORZ", [](TDBIniFile& s) { s.ReadInteger("DEF_LOHN", "ZWEIVORZ", 0); }},
        {"TEXT", [](TDBIniFile& s) { s.ReadFloat("def_lohn", "text", 0); }},
        {"TEXT", [](TDBIniFile& s) { s.ReadDate("DEF_LOHN", "TEXT", 0); }},
        {"NULLWERT", [](TDBIniFile& s) { s.ReadDate("DEF_LOHN", "NULLWERT", 0); }},
    };
    TDBIniFile store(1, connection);
    for (const auto& [name, read] : cases) {
        try {
            read(store);
            // Reaching here means a value or default came back instead of an EConvertError.
            ADD_FAILURE() << name << " converted";
        } catch (const EConvertError& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("DEF_LOHN"), std::string::npos) << e.what();
        }
    }
}

TEST_F(DBIniFileTest, ReadWithoutSectionIsRefused) {
    TDBIniFile store(1, connection);
    // An empty section is refused with Exception, whereas a missing name only yields the default.
    EXPECT_THROW(store.ReadString("", "BDETOLANFA", ""), Exception);
}

TEST_F(DBIniFileTest, WritesStoreTheTextFormsAndReadBack) {
    // Type 2 binds the store to LISTENINI, where writes create rows for names that do not exist
    // yet.
    TDBIniFile store(2, connection);
    store.WriteString("liste_c", "text", "Wert ä");
    store.WriteInteger("liste_c", "int", -42);
    store.WriteFloat("liste_c", "float", 1.5);
    store.WriteFloat("liste_c", "third", 1.0 / 3.0);
    store.WriteFloat("liste_c", "tiny", 0.000001);
    store.WriteFloat("liste_c", "zero", 0);
    store.WriteBool("liste_c", "ja", true);
    store.WriteBool("liste_c", "nein", false);
    store.WriteDate("liste_c", "tag", EncodeDate(2024, 3, 11) + 0.75);
    store.WriteCBX("liste_c", TCheckBox{"Haken", true});

    // Expected text forms: 1/3 keeps 15 significant digits, 0.000001 becomes 1E-6, booleans become
    // 1 and 0, the date with 0.75 of a day added is stored as the date alone, and WriteCBX stores
    // the box under its upper-cased name HAKEN.
    const std::pair<const char*, const char*> stored[] = {
        {"TEXT", "Wert ä"},    {"INT", "-42"}, {"FLOAT", "1.5"}, {"THIRD", "0.333333333333333"},
        {"TINY", "1E-6"},      {"ZERO", "0"},  {"JA", "1"},      {"NEIN", "0"},
        {"TAG", "2024-03-11"}, {"HAKEN", "1"},
    };
    for (const auto& [name, text] : stored)
        EXPECT_EQ(Stored("LISTENINI", "IDENT", "LISTE_C", name), text) << name;

    EXPECT_EQ(store.ReadString("LISTE_C", "TEXT", ""), "Wert ä");
    EXPECT_EQ(store.ReadInteger("LISTE_C", "INT", 0), -42);
    EXPECT_EQ(store.ReadFloat("LISTE_C", "FLOAT", 0), 1.5);
    EXPECT_EQ(store.ReadFloat("LISTE_C", "TINY", 0), 0.000001);
    EXPECT_TRUE(store.ReadBool("LISTE_C", "JA", false));
    // The 0.75 day fraction was dropped on write, so the read returns the bare date value.
    EXPECT_EQ(store.ReadDate("LISTE_C", "TAG", 0), EncodeDate(2024, 3, 11));
    TCheckBox box{"haken", false};
    // ReadCBX looks up the box's own name, here lower-case, and overwrites Checked with the stored
    // 1.
    store.ReadCBX("liste_c", box, false);
    EXPECT_TRUE(box.Checked);
}

TEST_F(DBIniFileTest, SingleSettingsAreUpdatedButNeverInserted) {
    TDBIniFile store(1, connection);
    // The existing row is found through lower-case names and updated to 15; NEU has no row, so
    // that write leaves the table unchanged and raises no error.
    store.WriteInteger("def_lohn", "bdetolanfa", 15);
    store.WriteString("DEF_LOHN", "NEU", "x");
    EXPECT_EQ(Stored("INIFILE", "NAME", "DEF_LOHN", "BDETOLANFA"), "15");
    EXPECT_EQ(db.value("select count(*) from INIFILE where NAME='NEU'"), "0");
    EXPECT_EQ(store.ReadString("DEF_LOHN", "NEU", "fehlt"), "fehlt");
}

TEST_F(DBIniFileTest, EraseSectionOnlyOnListsAndOnlyThatSection) {
    TDBIniFile single(1, connection);
    // A type-1 store refuses EraseSection with this exact message.
    try {
        single.EraseSection("DEF_LOHN");
        ADD_FAILURE() << "erased on a store of type 1";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "EraseSection ist nur bei listen.ini erlaubt!");
    }
    TDBIniFile lists(2, connection);
    // The lower-case name is upper-cased, so both LISTE_A rows go; LISTE_B keeps its one row and
    // INIFILE keeps all 11 rows from SetUp.
    lists.EraseSection("liste_a");
    EXPECT_EQ(db.value("select count(*) from LISTENINI where SECTION='LISTE_A'"), "0");
    EXPECT_EQ(db.value("select count(*) from LISTENINI where SECTION='LISTE_B'"), "1");
    EXPECT_EQ(db.value("select count(*) from INIFILE"), "11");
}

TEST_F(DBIniFileTest, FetchedSectionAnswersReadsUntilAnotherSectionIsRead) {
    TDBIniFile store(2, connection);
    // The fetch caches LISTE_A; the write below reaches the database but not the cache, so reads
    // of LISTE_A still return a1.
    store.FetchWholeSection("LISTE_A");
    store.WriteString("LISTE_A", "X", "neu");
    EXPECT_EQ(store.ReadString("LISTE_A", "x", ""), "a1");  // names are upper-cased
    EXPECT_EQ(store.ReadString("LISTE_A", "Y", ""), "a2");
    EXPECT_EQ(store.ReadString("LISTE_A", "Z", "dflt"), "dflt");

    // Fetching another section replaces the cache.
    store.FetchWholeSection("LISTE_B");
    EXPECT_EQ(store.ReadString("LISTE_B", "X", ""), "b1");

    // The same section spelled otherwise is read through the statement, which ends the
    // fetched state: the exact spelling then sees the stored value too.
    store.FetchWholeSection("LISTE_A");
    EXPECT_EQ(store.ReadString("liste_a", "X", ""), "neu");
    EXPECT_EQ(store.ReadString("LISTE_A", "X", ""), "neu");
}

TEST_F(DBIniFileTest, DataAccessErrorsReachTheCaller) {
    // Type 3 names no table, so reads, writes and fetches each raise Error.
    TDBIniFile unknownType(3, connection);
    EXPECT_THROW(unknownType.ReadString("DEF_LOHN", "EINS", ""), Error);
    EXPECT_THROW(unknownType.WriteString("DEF_LOHN", "EINS", ""), Error);
    EXPECT_THROW(unknownType.FetchWholeSection("DEF_LOHN"), Error);

    TDBIniFile store(1, connection);
    // With the connection closed, the read raises EDatabaseError instead of returning the default
    // 0.
    connection.disconnect();
    EXPECT_THROW(store.ReadInteger("DEF_LOHN", "BDETOLANFA", 0), EDatabaseError);
}

}  // namespace
}  // namespace zs
