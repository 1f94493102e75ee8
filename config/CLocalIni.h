#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zs::fb {
class Connection;
}

namespace zs {

/// Local configuration: which database a firm's connection opens (file "firmen.ini" beside the
/// executable or in /etc/zeitsync, the registry value "ConnectionNr") and the table of named
/// document paths.
class TLocalIni {
  public:
    static constexpr int kPfadCount = 59;

    /// Reads "firmen.ini" from the directory of the running executable; when there is none
    /// there, from the configuration directory of an installed program (/etc/zeitsync).
    TLocalIni();
    /// Reads the given file instead (tests, tools).
    explicit TLocalIni(std::string firmenIniPath);
    /// Reads the file the user named (--config) instead of the usual places.
    static TLocalIni Chosen(std::string firmenIniPath);
    /// The configuration directory of an installed program (/etc/zeitsync), which also holds
    /// the settings of its scheduled runs (zeitsync.env); empty where there is none (Windows).
    static std::string ConfigDirectory();

    /// Selects the connection number (-1: the registry decides, 1 when it holds nothing) and
    /// reads its section "CONNECTION<n>".
    void ReadConnectionInfo(std::int32_t ConnectionNrOverride);
    /// Raises Exception naming the file, the section and the missing key when the file, the
    /// section read by `ReadConnectionInfo` or its "DataBase" is missing: checked before any
    /// connect, so that a set-up mistake is not reported as a database error about "".
    void CheckConnectionInfo() const;
    /// Which database the connection opens, the same text for every spelling of the same one
    /// ("EMBEDDED:" and the absolute path, or the server, port and path).
    std::string DatabaseIdentity() const;
    /// Whether the connection opens its database with the embedded engine: `Server` reads
    /// EMBEDDED, in any case.
    bool Embedded() const;
    const std::string& FirmenIniPath() const { return firmenIniPath_; }
    /// Sets database, port, server, client library, user and password of the connection.
    void SetConnectionProps(fb::Connection& aConn) const;
    /// Stores the connection number last chosen.
    void Firmenwechsel(std::int32_t ToNr);

    const std::string& Datenpfad() const { return FDokPfad; }
    std::int32_t ConnectionNumber() const { return FConNr; }

    /// Loads all paths from PFADE and translates them without a user.
    void ReadPfade(fb::Connection& connection);
    void TranslatePfade(bool MitBenutzer, const std::string& Benutzer);
    /// Writes all 59 stored paths to PFADE and translates them again with the last user.
    void Save(fb::Connection& connection);
    const std::string& GetPfad(int Index) const;
    const std::string& GetPfadfromString(const std::string& Pfad) const;
    std::string GetPfadWithOfNumm(int Index, const std::string& OfNumm) const;
    /// The stored path of an identifier (read) or sets it (write).
    const std::string& PfadArr(const std::string& Ident) const { return Get(Ident); }
    void PfadArr(const std::string& Ident, const std::string& S) { Put(Ident, S); }

    std::string Firmenname;
    std::string DataBase;
    std::string Server;
    std::string Port;

  private:
    static int PfadIndex(const std::string& Ident);
    const std::string& Get(const std::string& Ident) const;
    void Put(const std::string& Ident, const std::string& S);

    std::string firmenIniPath_;
    std::string alsoSearched_;  ///< the other place looked at, when neither holds the file
    bool chosen_ = false;       ///< named by the user, not found in the usual places
    bool iniFound_ = false;
    bool sectionFound_ = false;
    std::array<std::string, kPfadCount> FPfadeOrig;
    std::array<std::string, kPfadCount> FPfade;
    std::string FDokPfad;
    std::int32_t FConNr = 0;
    std::string FBenutzer;
};

}  // namespace zs
