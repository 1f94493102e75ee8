/*
 * Turns a failed Firebird connect into a German hint on what to change. ConnectWithHint times the
 * connect, and on an EFirebirdError has fb::ConnectFailure classify it from the connection, the
 * error and the elapsed time. ConnectHint then picks a text for that kind and attaches it to the
 * same error before it is rethrown. When the database file cannot be reached, FileHint goes one
 * level deeper into the ReadWriteObstacle. Kinds with nothing better to say give an empty hint.
 */
#include "sync/ConnectHint.h"

#include <chrono>

#include "platform/files/FileSystem.h"
#include "platform/firebird/FbConnectFailure.h"
#include "platform/firebird/FbConnection.h"
#include "platform/run/Account.h"
#include "platform/run/Errors.h"

namespace zs {
namespace {

std::string FileHint(const std::string& file, const ReadWriteObstacle& obstacle) {
    using Kind = ReadWriteObstacle::Kind;
    switch (obstacle.kind) {
        case Kind::Missing:
            return "Die Datenbankdatei " + file + " gibt es nicht (DataBase in firmen.ini)";
        case Kind::DirectoryClosed:
            // Names the blocking directory and its group from the obstacle, and the login name for
            // the adduser command the reader can run.
            return "Das Konto " + CurrentAccount() + " darf das Verzeichnis " + obstacle.where +
                   " auf dem Weg zur Datenbankdatei " + file +
                   " nicht betreten: das Konto in die Gruppe des Verzeichnisses aufnehmen "
                   "(adduser " +
                   CurrentAccountLoginName() + " " + obstacle.group +
                   "; die Gruppe braucht dort das Recht x) oder die Rechte des Verzeichnisses "
                   "ändern";
        case Kind::ReadOnlyFileSystem:
            // The directory to free is the database file's parent, converted to a path and back to
            // UTF-8.
            return "Die Datenbankdatei " + file +
                   " liegt für diesen Lauf auf einem nur lesbaren Dateisystem, nicht an ihren "
                   "Rechten: läuft das Programm als Dienst, ihm das Verzeichnis " +
                   Utf8FromPath(PathFromUtf8(file).parent_path()) +
                   " mit ReadWritePaths= in dem Drop-in freigeben, den beide Units lesen: "
                   "/etc/systemd/system/zeitsync.service.d/datenbank.conf, verlinkt aus "
                   "zeitsync-check.service.d (/usr/share/doc/zeitsync/install.md.gz)";
        case Kind::FileClosed:
            return "Das Konto " + CurrentAccount() + " darf die Datenbankdatei " + file +
                   " nicht lesen und schreiben: den Lauf unter dem Konto starten, dem sie gehört, "
                   "oder ihre Rechte ändern";
        case Kind::None:
            break;
    }
    // Reached for None and for any kind the switch does not list.
    return {};
}

}  // namespace

std::string ConnectHint(const fb::Connection& connection, const fb::ConnectFailure& failure) {
    using Kind = fb::ConnectFailure::Kind;
    switch (failure.kind) {
        case Kind::LoginRefused:
            return "Die Anmeldung als Benutzer \"" + connection.userName() +
                   "\" wurde abgewiesen: eine andere mit ZEITSYNC_DB_USER und "
                   "ZEITSYNC_DB_PASSWORD angeben";
        case Kind::FileUnreachable:
            return FileHint(connection.database(), failure.obstacle);
        case Kind::LockDirectory:
            return "Das Konto " + CurrentAccount() +
                   " darf das Sperrverzeichnis der Firebird-Engine nicht benutzen (siehe "
                   "Meldung): FIREBIRD_LOCK auf ein Verzeichnis setzen, das alle Konten teilen, "
                   "die diese Datenbank öffnen";
        case Kind::NoAnswer:
            // An empty server name is shown as localhost; the seconds are the connection's own
            // connect timeout.
            return "Der Datenbankserver " +
                   (connection.server().empty() ? std::string("localhost") : connection.server()) +
                   " hat in " + std::to_string(connection.connectTimeout()) +
                   " s nicht geantwortet (Grenze: ZEITSYNC_DB_CONNECT_TIMEOUT)";
        case Kind::Unknown:
            break;
    }
    // Reached for Unknown and for any kind the switch does not list: the error then stands without
    // a hint.
    return {};
}

void ConnectWithHint(fb::Connection& connection) {
    // The elapsed time comes from steady_clock, so a change of the wall clock does not distort it;
    // it is passed to ConnectFailure::Of together with the error.
    const auto started = std::chrono::steady_clock::now();
    try {
        connection.connect();
    } catch (EFirebirdError& e) {
        e.setHint(ConnectHint(
            connection,
            fb::ConnectFailure::Of(connection, e, std::chrono::steady_clock::now() - started)));
        // A bare throw rethrows the same object, so the hint set on it through the reference
        // travels on, and its dynamic type is kept.
        throw;
    }
}

}  // namespace zs
