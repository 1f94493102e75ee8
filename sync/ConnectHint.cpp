#include "sync/ConnectHint.h"

#include <filesystem>

#include "platform/files/FileSystem.h"
#include "platform/firebird/FbConnection.h"
#include "platform/run/Account.h"
#include "platform/run/Errors.h"
#include "platform/run/Settings.h"

namespace zs {
namespace {

// Firebird's "operating system directive ... failed" and "Can not access lock files
// directory": with the embedded engine, its lock directory (/tmp/firebird, FIREBIRD_LOCK),
// which the account that made it keeps to itself and its group.
constexpr long kSystemCallFailed = 335544373L;
constexpr long kLockDirectoryUnusable = 335544992L;

std::string EmbeddedHint(const fb::Connection& connection, const EFirebirdError& error) {
    const std::string& file = connection.database();
    std::error_code ec;
    if (!std::filesystem::exists(PathFromUtf8(file), ec))
        return "Die Datenbankdatei " + file + " gibt es nicht (DataBase in firmen.ini)";
    if (!AccountCanReadAndWrite(file))
        return "Das Konto " + CurrentAccount() + " darf die Datenbankdatei " + file +
               " nicht lesen und schreiben: den Lauf unter dem Konto starten, dem sie gehört, "
               "oder ihre Rechte ändern";
    if (error.gdsCode() == kSystemCallFailed || error.gdsCode() == kLockDirectoryUnusable)
        return "Das Konto " + CurrentAccount() +
               " darf das Sperrverzeichnis der Firebird-Engine nicht benutzen (siehe Meldung): "
               "FIREBIRD_LOCK auf ein Verzeichnis setzen, das alle Konten teilen, die diese "
               "Datenbank öffnen";
    return {};
}

}  // namespace

std::string ConnectHint(const fb::Connection& connection, const EFirebirdError& error,
                        std::chrono::steady_clock::duration waited) {
    if (connection.embedded())
        return EmbeddedHint(connection, error);
    const auto limit = std::chrono::seconds{Settings::Number(Setting::DbConnectTimeout)};
    if (waited >= limit - std::chrono::milliseconds(500))
        return "Der Datenbankserver " +
               (connection.server().empty() ? std::string("localhost") : connection.server()) +
               " hat in " + std::to_string(limit.count()) +
               " s nicht geantwortet (Grenze: ZEITSYNC_DB_CONNECT_TIMEOUT)";
    return {};
}

}  // namespace zs
