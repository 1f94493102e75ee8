#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "config/CLocalIni.h"
#include "platform/firebird/FbConnection.h"
#include "sync/dryrun/ScratchDatabase.h"

namespace zs {

/// -check: proves the set-up of a run without changing anything, one line per check, "OK"
/// or "FEHLER" and what to fix: firmen.ini and the chosen section, the state directory, the
/// database with the configured user (an embedded one in a private copy, so that not a byte of
/// it changes), the run lock where runs take it, under the configured name and the one the
/// server gives, the tables and columns the program uses and the user's rights to read and
/// write them, a ZEITDAT row as a download writes it (rolled back), the rounding settings
/// DEF_LOHN, and the service with a verified certificate and the firm's id and password (a
/// fetch of the recorded times without the delete request). Lines marked "INFO" tell what
/// waits for somebody (elements in the quarantine file, refused records) and pass or fail
/// nothing.
class ConfigurationCheck {
  public:
    using LineSink = std::function<void(const std::string&)>;

    /// `firmenIni`: the file named by --config; empty for the usual places.
    ConfigurationCheck(std::int32_t FirmenID, std::string Passwort, LineSink writeLine,
                       std::string firmenIni = {});

    /// Runs every check; true when all passed. `firmenIniNummer` as the switch fnr.
    bool Run(std::int32_t firmenIniNummer);

    /// How each line begins: the check passed, failed, or could not run.
    static constexpr const char* kOk = "OK      ";
    static constexpr const char* kFailed = "FEHLER  ";
    static constexpr const char* kSkipped = "--      ";
    static constexpr const char* kInfo = "INFO    ";

  private:
    void Line(const char* result, const std::string& text);
    void Failed(const std::string& text);
    std::optional<TLocalIni> CheckFirmenIni(std::int32_t firmenIniNummer);
    /// `reported`: the database as the server named it; empty when it was not opened.
    void CheckRunLock(const TLocalIni* ini, const std::string& reported);
    void CheckStateDirectory();
    /// Makes the connection in `client` (false, and `client` empty, when the database client
    /// cannot be loaded) and opens it; an embedded database in a private `copy`.
    bool CheckDatabase(const TLocalIni& ini, std::optional<fb::Connection>& client,
                       std::optional<ScratchDatabase>& copy);
    /// True when every table and column is there.
    bool CheckSchema(fb::Connection& connection);
    void CheckWrites(fb::Connection& connection);
    /// A row as a download writes it, rolled back (WriteProbe::RowRefused).
    void CheckWrittenRow(fb::Connection& connection);
    void CheckSettings(fb::Connection& connection);
    void ReportRefusalsWaiting(fb::Connection& connection);
    bool CheckService();

    std::int32_t firmenId_;
    std::string passwort_;
    LineSink writeLine_;
    std::string firmenIni_;
    bool allPassed_ = true;
};

}  // namespace zs
