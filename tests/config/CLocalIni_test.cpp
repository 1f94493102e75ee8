/*
 * Tests TLocalIni, which reads one [CONNECTIONn] section of a firmen.ini file, turns it into
 * Firebird connection settings and keeps a table of named paths with placeholders. FirmenIni
 * points XDG_CONFIG_HOME at a temporary directory, so the remembered connection number is written
 * there, and clears the database user and password variables so Settings sees only what a test
 * sets. PathTable reads connection 1 for its data path and checks the translation of $DATEN,
 * $MITARBEITER and $OFNUMM, as well as reading and saving the PFADE table.
 */
#include "config/CLocalIni.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/firebird/FbConnection.h"
#include "platform/run/Errors.h"
#include "platform/run/Settings.h"
#include "support/Process.h"
#include "support/TestDatabase.h"

namespace zs {
namespace {

class FirmenIni : public ::testing::Test {
  protected:
    void SetUp() override {
        // Settings::Load follows each unsetenv so the loaded settings hold no user or password
        // from the caller's environment.
        setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        unsetenv("ZEITSYNC_DB_USER");
        Settings::Load();
        unsetenv("ZEITSYNC_DB_PASSWORD");
        Settings::Load();
        // CRLF line ends, mixed-case section and key names, DatenPfad with and without a trailing
        // backslash, an empty Server and a negative section number.
        test::WriteFile(dir.file("firmen.ini"),
                        "[CONNECTION1]\r\nDatenPfad=D:\\Daten\\\r\nDataBase=/srv/eins.fdb\r\n"
                        "Server=Embedded\r\nText=Eins\r\n"
                        "[connection2]\r\ndatenpfad=D:\\Daten\r\nSERVER=fbhost\r\nPort=3051\r\n"
                        "[CONNECTION12]\r\nServer=\r\nDataBase=zwoelf\r\n"
                        "[CONNECTION-2]\r\nText=Minus zwei\r\n");
    }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    // Each call builds a fresh TLocalIni, so nothing carries over between numbers.
    TLocalIni Read(std::int32_t nr) {
        TLocalIni ini(dir.file("firmen.ini"));
        ini.ReadConnectionInfo(nr);
        return ini;
    }
    test::TempDir dir;
};

TEST_F(FirmenIni, SectionsAndDefaults) {
    auto one = Read(1);
    // The trailing backslash is trimmed, so both spellings give D:\Daten; a missing Port defaults
    // to 3050 and Text becomes Firmenname.
    EXPECT_EQ(one.Datenpfad(), "D:\\Daten");
    EXPECT_EQ(one.DataBase, "/srv/eins.fdb");
    EXPECT_EQ(one.Port, "3050");
    EXPECT_EQ(one.Firmenname, "Eins");
    auto two = Read(2);
    EXPECT_EQ(two.Datenpfad(), "D:\\Daten");
    EXPECT_EQ(two.Server, "fbhost");
    EXPECT_EQ(two.Port, "3051");
    // [CONNECTION12] is matched whole, not taken for [CONNECTION1]; -2 reads [CONNECTION-2], and a
    // missing section leaves DataBase empty.
    EXPECT_EQ(Read(12).DataBase, "zwoelf");
    EXPECT_EQ(Read(-2).Firmenname, "Minus zwei");
    EXPECT_EQ(Read(0).ConnectionNumber(), 0);
    auto missing = Read(7);
    EXPECT_EQ(missing.DataBase, "");
    EXPECT_EQ(missing.Port, "3050");
}

TEST_F(FirmenIni, RegistryDecidesOnlyForMinusOne) {
    // -1 asks for the remembered number; none is stored yet, so 1 is used.
    EXPECT_EQ(Read(-1).ConnectionNumber(), 1);
    TLocalIni(dir.file("firmen.ini")).Firmenwechsel(2);
    // Firmenwechsel keeps the choice as one line in a file under the XDG config directory.
    EXPECT_EQ(test::ReadFile(dir.path() + "/Holvik/Orvex/ConnectionNr"), "2\n");
    auto chosen = Read(-1);
    EXPECT_EQ(chosen.ConnectionNumber(), 2);
    EXPECT_EQ(chosen.Server, "fbhost");
    // An explicit number ignores the remembered one.
    EXPECT_EQ(Read(1).ConnectionNumber(), 1);
}

TEST_F(FirmenIni, ServerWordSelectsEngineUserAndPassword) {
    fb::Connection c;
    // Server=Embedded gives the embedded engine with no host and user SYSDBA; a host name gives
    // the server engine with host and port, and user HOLVIK.
    Read(1).SetConnectionProps(c);
    EXPECT_EQ(c.engine(), fb::Engine::Embedded);
    EXPECT_EQ(c.server(), "");
    EXPECT_EQ(c.userName(), "SYSDBA");
    EXPECT_EQ(c.database(), "/srv/eins.fdb");
    Read(2).SetConnectionProps(c);
    EXPECT_EQ(c.engine(), fb::Engine::Server);
    EXPECT_EQ(c.server(), "fbhost");
    EXPECT_EQ(c.port(), "3051");
    EXPECT_EQ(c.userName(), "HOLVIK");
    // The same connection object is reused, so the empty Server must clear the earlier fbhost; the
    // user is still HOLVIK, not SYSDBA.
    Read(12).SetConnectionProps(c);
    EXPECT_EQ(c.server(), "");
    EXPECT_EQ(c.userName(), "HOLVIK");
    // ZEITSYNC_DB_USER takes effect only after Settings::Load and wins even for the embedded
    // engine.
    setenv("ZEITSYNC_DB_USER", "LOHN", 1);
    Settings::Load();
    Read(1).SetConnectionProps(c);
    EXPECT_EQ(c.userName(), "LOHN");
    unsetenv("ZEITSYNC_DB_USER");
}

TEST_F(FirmenIni, IdentityIsTheSameForEverySpellingOfOneDatabase) {
    test::WriteFile(dir.file("firmen.ini"),
                    "[CONNECTION1]\r\nServer=EMBEDDED\r\nDataBase=" + dir.path() +
                        "/x.fdb\r\n"
                        "[CONNECTION2]\r\nServer=embedded\r\nDataBase=" +
                        dir.path() +
                        "/sub/../x.fdb\r\n"
                        "[CONNECTION3]\r\nServer=fbhost\r\nDataBase=" +
                        dir.path() +
                        "/x.fdb\r\n"
                        "[CONNECTION4]\r\nServer=FBHOST\r\nPort=3050\r\nDataBase=" +
                        dir.path() +
                        "/x.fdb\r\n"
                        "[CONNECTION5]\r\nServer=fbhost\r\nPort=3051\r\nDataBase=" +
                        dir.path() + "/x.fdb\r\n");
    // Identities match for embedded entries differing in case and in a sub/.. detour, and for a
    // host differing in case with the default port written out; they differ between engines on one
    // path and between ports.
    EXPECT_EQ(Read(1).DatabaseIdentity(), Read(2).DatabaseIdentity());
    EXPECT_EQ(Read(3).DatabaseIdentity(), Read(4).DatabaseIdentity());
    EXPECT_NE(Read(1).DatabaseIdentity(), Read(3).DatabaseIdentity());
    EXPECT_NE(Read(3).DatabaseIdentity(), Read(5).DatabaseIdentity());
}

TEST_F(FirmenIni, CheckNamesTheFileTheSectionAndTheKey) {
    const std::string ini = dir.file("firmen.ini");
    EXPECT_NO_THROW(Read(1).CheckConnectionInfo());
    // Each message names the file and section; a missing section adds the connection number, while
    // a section without DataBase, as [CONNECTION2] and [CONNECTION-2] here, names the key.
    const struct {
        std::int32_t nr;
        std::string message;
    } cases[] = {
        {7, "Der Abschnitt [CONNECTION7] fehlt in " + ini + " (Verbindungsnummer 7)"},
        {2, "Im Abschnitt [CONNECTION2] von " + ini +
                " fehlt der Eintrag DataBase (Pfad oder Alias der Datenbank)"},
        {-2, "Im Abschnitt [CONNECTION-2] von " + ini +
                 " fehlt der Eintrag DataBase (Pfad oder Alias der Datenbank)"},
    };
    for (const auto& c : cases) {
        try {
            Read(c.nr).CheckConnectionInfo();
            ADD_FAILURE() << c.nr;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // A file that does not exist is read without error; only the check refuses it.
    TLocalIni missing(dir.file("nicht-da.ini"));
    missing.ReadConnectionInfo(1);
    EXPECT_THROW(missing.CheckConnectionInfo(), Exception);
}

class PathTable : public ::testing::Test {
  protected:
    void SetUp() override {
        // The data path joins the temp directory's '/' path with '\' and a trailing backslash,
        // which the GetPfad results show trimmed.
        test::WriteFile(dir.file("firmen.ini"),
                        "[CONNECTION1]\r\nDatenPfad=" + dir.path() + "\\Daten\\\r\n");
        ini.ReadConnectionInfo(1);
        // Only MEIER gets a folder, which the $MITARBEITER cases below rely on.
        std::filesystem::create_directories(dir.path() + "/Daten/Mitarbeiter/MEIER");
    }
    test::TempDir dir;
    // Declared after dir so that dir exists when its file path is built, since members initialise
    // in declaration order.
    TLocalIni ini{dir.file("firmen.ini")};
};

TEST_F(PathTable, PlaceholdersAreTranslated) {
    const std::string d = dir.path() + "\\Daten";
    ini.PfadArr("kdword", "$DATEN\\Mitarbeiter\\$MITARBEITER");
    ini.PfadArr("OFFERTDOK", "$daten\\Offerten\\$OFNUMM\\");
    ini.PfadArr("KDPDF", "$DATEN\\Offerten");
    ini.PfadArr("KDFAX", "$DATEN\\$ofnumm");
    // With true and MEIER, whose folder exists, $MITARBEITER becomes MEIER; SCHULZE, who has no
    // folder, or false drops it, and each result here ends with a backslash.
    ini.TranslatePfade(true, "MEIER");
    EXPECT_EQ(ini.GetPfad(25), d + "\\Mitarbeiter\\MEIER\\");
    ini.TranslatePfade(true, "SCHULZE");
    EXPECT_EQ(ini.GetPfadfromString("KdWord"), d + "\\Mitarbeiter\\");
    ini.TranslatePfade(false, "MEIER");
    EXPECT_EQ(ini.GetPfad(25), d + "\\Mitarbeiter\\");
    // The offer number loses '/' and ':' (2024/17 to 202417, A:1 to A1) and either replaces
    // $OFNUMM or is appended; the lower-case $ofnumm in KDFAX stays as text, while lower-case
    // $daten is replaced.
    EXPECT_EQ(ini.GetPfadWithOfNumm(49, "2024/17"), d + "\\Offerten\\202417\\");
    EXPECT_EQ(ini.GetPfadWithOfNumm(26, "2024/17"), d + "\\Offerten\\202417\\");
    EXPECT_EQ(ini.GetPfadWithOfNumm(27, "A:1"), d + "\\$ofnumm\\A1\\");
    // An entry never set yields only the separator.
    EXPECT_EQ(ini.GetPfad(0), "\\");
}

TEST_F(PathTable, UnknownIdentifierNamesItInUpperCase) {
    try {
        ini.GetPfadfromString("kdwörd");
        FAIL();
    } catch (const Exception& e) {
        // The unknown name is quoted upper-cased, umlaut included; setting an unknown name throws
        // as well.
        EXPECT_STREQ(e.what(), "Unbekannter Pfad! KDWÖRD");
    }
    EXPECT_THROW(ini.PfadArr("nix", "x"), Exception);
}

TEST_F(PathTable, ReadAndSaveThroughThePathTable) {
    const test::TestDatabase db;
    // ID 77 lies beyond the table and is skipped; entries with no usable row, as KDWORD at ID 25,
    // read back as $DATEN.
    db.exec(
        "INSERT INTO PFADE (ID, PFAD) VALUES (3, '$DATEN\\CNC');\n"
        "INSERT INTO PFADE (ID, PFAD) VALUES (77, 'ignored');\n"
        "INSERT INTO PFADE (ID, PFAD) VALUES (4, NULL);\n");
    fb::Connection c;
    db.configure(c);
    c.connect();
    ini.ReadPfade(c);
    const std::string d = dir.path() + "\\Daten";
    EXPECT_EQ(ini.PfadArr("CNCEINLES"), "$DATEN\\CNC");
    EXPECT_EQ(ini.GetPfad(3), d + "\\CNC\\");
    EXPECT_EQ(ini.PfadArr("CNCPROGR"), "$DATEN");
    EXPECT_EQ(ini.GetPfad(25), d + "\\");
    ini.PfadArr("KDWORD", "C:\\Wörter");
    ini.Save(c);
    c.disconnect();
    // Save writes every ID from 0 to 58, 59 rows, with KDWORD stored at ID 25 exactly as given,
    // without the backslash that GetPfad appends.
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM PFADE WHERE ID BETWEEN 0 AND 58"), "59");
    EXPECT_EQ(db.value("SELECT PFAD FROM PFADE WHERE ID = 25"), "C:\\Wörter");
    EXPECT_EQ(ini.GetPfad(25), "C:\\Wörter\\");
}

}  // namespace
}  // namespace zs
