/*
 * Sets up the local connection data and the named document paths. The constructor looks for
 * firmen.ini beside the executable and then in the configuration directory; ReadConnectionInfo
 * picks a section and reads it, CheckConnectionInfo turns what was missing into a readable error,
 * and SetConnectionProps passes the result on to a connection. The path table is kept twice:
 * FPfadeOrig holds the stored texts with their placeholders, which ReadPfade loads and Save
 * writes, and FPfade holds the translated paths that the getters return. TranslatePfade must run
 * after ReadPfade or Save for FPfade to match.
 */
#include "config/CLocalIni.h"

#include <filesystem>

#include "config/CGlobalConst.h"
#include "platform/files/FileSystem.h"
#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbQuery.h"
#include "platform/run/Errors.h"
#include "platform/run/Registry.h"
#include "platform/run/Settings.h"
#include "platform/text/IniFile.h"
#include "platform/text/TextCodec.h"

namespace zs {
namespace {

constexpr const char* kRegistryKey = "Software\\Holvik\\Orvex\\";
constexpr const char* kRegistryValue = "ConnectionNr";

// Credentials of the two connection kinds; the environment may replace them so that no
// password has to live in the program.
constexpr const char* kServerUser = "HOLVIK";
constexpr const char* kServerPassword = "tmrQebk4";
constexpr const char* kEmbeddedUser = "SYSDBA";
constexpr const char* kEmbeddedPassword = "plinthova";

// Where an installed program looks when no firmen.ini lies beside it (empty: nowhere else).
#ifdef ZEITSYNC_CONFIG_DIR
constexpr const char* kConfigDir = ZEITSYNC_CONFIG_DIR;
#else
constexpr const char* kConfigDir = "";
#endif

// The executable's directory, not the working directory, so the result does not depend on where
// the program is started.
std::string FirmenIniBesideExecutable() {
    return Utf8FromPath(PathFromUtf8(ExecutablePath()).parent_path() / "firmen.ini");
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(PathFromUtf8(path), ec);
}

// Position of the first occurrence of an ASCII placeholder, letter case ignored.
std::size_t FindNoCase(const std::string& text, const std::string& placeholder) {
    // Both texts are upper-cased in ASCII only, which keeps their lengths, so the position found
    // is also valid in the original text.
    return AsciiUpperCase(text).find(AsciiUpperCase(placeholder));
}

// Only the first occurrence is replaced; the placeholder's length is used because the match has
// the same length in any letter case.
void ReplaceFirstNoCase(std::string& text, const std::string& placeholder, const std::string& by) {
    const std::size_t pos = FindNoCase(text, placeholder);
    if (pos != std::string::npos)
        text.replace(pos, placeholder.size(), by);
}

std::string SectionName(std::int32_t connectionNumber) {
    return "CONNECTION" + std::to_string(connectionNumber);
}

// At most five digits and nothing else, so that std::stoi cannot fail or overflow; "0" and "70000"
// are refused by the range check.
bool IsPortNumber(const std::string& text) {
    if (text.empty() || text.size() > 5)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    const int port = std::stoi(text);
    return port >= 1 && port <= 65535;
}

void EnsureTrailingBackslash(std::string& path) {
    if (path.empty() || path.back() != '\\')
        path += '\\';
}

}  // namespace

// The file beside the executable comes first, so a copy of the program with its own
// firmen.ini keeps working on a machine where the program is also installed.
std::string TLocalIni::ConfigDirectory() {
    return kConfigDir;
}

TLocalIni::TLocalIni() : TLocalIni(FirmenIniBesideExecutable()) {
    // An empty configuration directory means there is nowhere else to look, so the path beside the
    // executable stays even when that file is missing.
    if (FileExists(firmenIniPath_) || *kConfigDir == '\0')
        return;
    const std::string installed = std::string(kConfigDir) + "/firmen.ini";
    if (FileExists(installed))
        firmenIniPath_ = installed;
    else
        alsoSearched_ = installed;
}

TLocalIni::TLocalIni(std::string firmenIniPath) : firmenIniPath_(std::move(firmenIniPath)) {}

TLocalIni TLocalIni::Chosen(std::string firmenIniPath) {
    TLocalIni ini(std::move(firmenIniPath));
    ini.chosen_ = true;
    return ini;
}

void TLocalIni::ReadConnectionInfo(std::int32_t ConnectionNrOverride) {
    // -1 lets the stored registry value decide; without one, connection 1 is used.
    if (ConnectionNrOverride == -1) {
        FConNr = 1;
        if (const auto stored = Registry::ReadInteger(kRegistryKey, kRegistryValue))
            FConNr = *stored;
    } else {
        FConNr = ConnectionNrOverride;
    }
    const IniFile ini(firmenIniPath_);
    const std::string section = SectionName(FConNr);
    std::error_code ec;
    // Recorded here and checked later by CheckConnectionInfo, so that reading a missing file does
    // not fail by itself.
    iniFound_ = std::filesystem::is_regular_file(firmenIniPath_, ec);
    sectionFound_ = ini.SectionExists(section);
    FDokPfad = ini.ReadString(section, "DatenPfad", "");
    // Only one trailing backslash is dropped, so that "$DATEN\x" later gives exactly one
    // separator.
    if (!FDokPfad.empty() && FDokPfad.back() == '\\')
        FDokPfad.pop_back();
    DataBase = ini.ReadString(section, "DataBase", "");
    Server = ini.ReadString(section, "Server", "");
    // 3050 stands when the section has no Port entry; an explicit empty entry gives the empty
    // text, which CheckConnectionInfo accepts.
    Port = ini.ReadString(section, "Port", "3050");
    Firmenname = ini.ReadString(section, "Text", "");
}

void TLocalIni::CheckConnectionInfo() const {
    std::error_code ec;
    // The checks run from most to least specific: a directory in the file's place, then a file
    // named with --config, then the usual places, then the section and its DataBase.
    if (!iniFound_ && std::filesystem::is_directory(PathFromUtf8(firmenIniPath_), ec))
        throw Exception("Die Verbindungsdatei " + firmenIniPath_ + (chosen_ ? " (--config)" : "") +
                        " ist ein Verzeichnis, keine Datei");
    if (!iniFound_ && chosen_)
        throw Exception("Die Verbindungsdatei " + firmenIniPath_ + " (--config) fehlt");
    if (!iniFound_)
        throw Exception("Die Verbindungsdatei " + firmenIniPath_ +
                        " fehlt; sie gehört neben das Programm" +
                        (alsoSearched_.empty() ? "" : " oder nach " + alsoSearched_));
    const std::string section = "[" + SectionName(FConNr) + "]";
    if (!sectionFound_)
        throw Exception("Der Abschnitt " + section + " fehlt in " + firmenIniPath_ +
                        " (Verbindungsnummer " + std::to_string(FConNr) + ")");
    if (DataBase.empty())
        throw Exception("Im Abschnitt " + section + " von " + firmenIniPath_ +
                        " fehlt der Eintrag DataBase (Pfad oder Alias der Datenbank)");
    // The client would take any other text for a service name and report a host it cannot
    // find.
    if (!Embedded() && !Port.empty() && !IsPortNumber(Port))
        throw Exception("Im Abschnitt " + section + " von " + firmenIniPath_ + " ist Port=" + Port +
                        " keine Portnummer (1 bis 65535)");
}

bool TLocalIni::Embedded() const {
    return AsciiUpperCase(Server) == "EMBEDDED";
}

std::string TLocalIni::DatabaseIdentity() const {
    // For the embedded engine the path is made absolute, so "x.fdb" and "./x.fdb" give the same
    // identity; if that fails, the text as written is used.
    if (Embedded()) {
        std::error_code ec;
        const auto absolute = std::filesystem::weakly_canonical(DataBase, ec);
        return "EMBEDDED:" + (ec ? DataBase : absolute.string());
    }
    // Only the server is upper-cased; for example server "db1", port "3050" and "/d/x.fdb" give
    // "DB1/3050:/d/x.fdb".
    return AsciiUpperCase(Server) + "/" + Port + ":" + DataBase;
}

void TLocalIni::SetConnectionProps(fb::Connection& aConn) const {
    aConn.setDatabase(DataBase);
    aConn.setPort(Port);
    const bool embedded = Embedded();
    aConn.setServer(embedded ? std::string() : Server);
    aConn.setEngine(embedded ? fb::Engine::Embedded : fb::Engine::Server);
    // The credentials come from the settings when these hold a value, otherwise from the built-in
    // credentials of the connection kind.
    aConn.setUserName(
        Settings::Text(Setting::DbUser).value_or(embedded ? kEmbeddedUser : kServerUser));
    aConn.setPassword(Settings::Text(Setting::DbPassword)
                          .value_or(embedded ? kEmbeddedPassword : kServerPassword));
    // The setting is read as a number and cut to an int.
    aConn.setConnectTimeout(static_cast<int>(Settings::Number(Setting::DbConnectTimeout)));
}

void TLocalIni::Firmenwechsel(std::int32_t ToNr) {
    Registry::WriteInteger(kRegistryKey, kRegistryValue, ToNr);
}

int TLocalIni::PfadIndex(const std::string& Ident) {
    // Identifiers are compared upper-cased, so "picKunde" finds PICKUNDE; an unknown one raises
    // Exception.
    const std::string upper = UpperCase(Ident);
    for (int i = 0; i < kPfadCount; ++i)
        if (PfadIdents[static_cast<std::size_t>(i)] == upper)
            return i;
    throw Exception("Unbekannter Pfad! " + upper);
}

const std::string& TLocalIni::Get(const std::string& Ident) const {
    return FPfadeOrig[static_cast<std::size_t>(PfadIndex(Ident))];
}

void TLocalIni::Put(const std::string& Ident, const std::string& S) {
    FPfadeOrig[static_cast<std::size_t>(PfadIndex(Ident))] = S;
}

void TLocalIni::ReadPfade(fb::Connection& connection) {
    fb::Query query(connection, "Select ID,PFAD from PFADE");
    for (query.open(); !query.eof(); query.next()) {
        const std::int64_t id = query.field("ID").asInt64();
        // IDs outside 0 to 58 are skipped, and IDs missing from the table leave their entry as it
        // was.
        if (id >= 0 && id < kPfadCount)
            FPfadeOrig[static_cast<std::size_t>(id)] = query.field("PFAD").asString();
    }
    query.close();
    // A path that is empty or has no row becomes "$DATEN", which TranslatePfade turns into the
    // data path.
    for (auto& p : FPfadeOrig)
        if (p.empty())
            p = "$DATEN";
    TranslatePfade(false, std::string());
}

void TLocalIni::TranslatePfade(bool MitBenutzer, const std::string& Benutzer) {
    FBenutzer = Benutzer;
    // Only FPfade is changed; FPfadeOrig keeps its placeholders so that Save stores them
    // unchanged.
    for (std::size_t i = 0; i < FPfadeOrig.size(); ++i) {
        std::string p = FPfadeOrig[i];
        // Only the first "$DATEN" is replaced, in any letter case.
        ReplaceFirstNoCase(p, "$DATEN", FDokPfad);
        const std::string placeholder = "$MITARBEITER";
        const std::size_t pos = FindNoCase(p, placeholder);
        // Example: "$DATEN\$MITARBEITER" with data path "D:\Daten" and user "MEIER" tries
        // "D:\Daten\MEIER"; if that directory does not exist, or no user is wanted, the result is
        // "D:\Daten\".
        if (pos != std::string::npos) {
            std::string q = p;
            q.replace(pos, placeholder.size(), Benutzer);
            p.erase(pos, placeholder.size());
            // The user's own folder is used only where it really exists.
            if (MitBenutzer && DirectoryExists(q))
                p = q;
        }
        // Every translated path ends in a backslash, so callers can append a file name directly.
        EnsureTrailingBackslash(p);
        FPfade[i] = p;
    }
}

void TLocalIni::Save(fb::Connection& connection) {
    fb::Query query(connection, "UPDATE OR INSERT into PFADE VALUES(:ID,:PFAD)");
    // Each of the 59 entries is written with its ID, so rows that were missing are inserted.
    for (int i = 0; i < kPfadCount; ++i) {
        query.setInteger("ID", i);
        query.setString("PFAD", FPfadeOrig[static_cast<std::size_t>(i)]);
        query.execute();
    }
    // The paths are translated with the user of the last TranslatePfade call, and this time that
    // user's folder is used where it exists.
    TranslatePfade(true, FBenutzer);
}

const std::string& TLocalIni::GetPfad(int Index) const {
    // at() raises std::out_of_range for an index outside 0 to 58.
    return FPfade.at(static_cast<std::size_t>(Index));
}

const std::string& TLocalIni::GetPfadfromString(const std::string& Pfad) const {
    return FPfade[static_cast<std::size_t>(PfadIndex(Pfad))];
}

std::string TLocalIni::GetPfadWithOfNumm(int Index, const std::string& OfNumm) const {
    const std::string n = CleanFileName(OfNumm);
    std::string r = GetPfad(Index);
    // Example: "X:\Off\$OFNUMM" with "A/12" gives "X:\Off\A12\"; a path without the placeholder,
    // such as "X:\Dok\", gives "X:\Dok\A12\".
    if (r.find("$OFNUMM") != std::string::npos) {
        ReplaceFirstNoCase(r, "$OFNUMM", n);
        EnsureTrailingBackslash(r);
    } else {
        r += n + "\\";
    }
    return r;
}

}  // namespace zs
