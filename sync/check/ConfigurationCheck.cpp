#include "sync/check/ConfigurationCheck.h"

#include <chrono>
#include <optional>
#include <set>
#include <vector>

#include "booking/RundungsEinstellungen.h"
#include "config/CLocalIni.h"
#include "platform/files/FileSystem.h"
#include "platform/files/LockDirectory.h"
#include "platform/files/RunLock.h"
#include "platform/files/StateDirectory.h"
#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbQuery.h"
#include "platform/run/ErrorLine.h"
#include "platform/run/Errors.h"
#include "platform/text/Counted.h"
#include "sync/ConnectHint.h"
#include "sync/DatabaseIdentity.h"
#include "sync/RefusalsWaiting.h"
#include "sync/ServiceClient.h"
#include "sync/check/UsedTables.h"
#include "sync/check/WriteProbe.h"
#include "sync/download/DownloadReply.h"
#include "sync/download/Quarantine.h"
#include "sync/download/QuarantineRestore.h"

namespace zs {
namespace {

std::string ErrorText(const std::exception& e) {
    if (dynamic_cast<const Error*>(&e) != nullptr)
        return ErrorLine(e);
    return e.what();
}

std::string Where(const TLocalIni& ini) {
    if (ini.Embedded())
        return " (eingebettet)";
    return " auf " + (ini.Server.empty() ? std::string("localhost") : ini.Server) + ":" + ini.Port;
}

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// The columns of one table as the database reports them; empty when the table is missing.
std::set<std::string> ColumnsOf(fb::Query& columns, const std::string& table) {
    std::set<std::string> found;
    columns.setString("TABELLE", table);
    for (columns.open(); !columns.eof(); columns.next())
        found.insert(columns.field(std::size_t{0}).asString());
    columns.close();
    return found;
}

// What the database lacks of the used tables and columns: "ZEITDAT.FEHLER", "Tabelle PFADE".
std::vector<std::string> MissingSchema(fb::Connection& connection) {
    fb::Query columns(connection,
                      "select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS "
                      "where RDB$RELATION_NAME = :TABELLE");
    std::vector<std::string> missing;
    for (const UsedTable& table : UsedTables()) {
        const std::set<std::string> found = ColumnsOf(columns, table.name);
        if (found.empty()) {
            missing.push_back("Tabelle " + table.name);
            continue;
        }
        for (const std::string& column : table.columns)
            if (found.count(column) == 0)
                missing.push_back(table.name + "." + column);
    }
    return missing;
}

}  // namespace

ConfigurationCheck::ConfigurationCheck(std::int32_t FirmenID, std::string Passwort,
                                       LineSink writeLine, std::string firmenIni)
    : firmenId_(FirmenID),
      passwort_(std::move(Passwort)),
      writeLine_(std::move(writeLine)),
      firmenIni_(std::move(firmenIni)) {}

void ConfigurationCheck::Line(const char* result, const std::string& text) {
    writeLine_(result + text);
}

void ConfigurationCheck::Failed(const std::string& text) {
    Line(kFailed, text);
    allPassed_ = false;
}

bool ConfigurationCheck::Run(std::int32_t firmenIniNummer) {
    allPassed_ = true;
    const std::optional<TLocalIni> ini = CheckFirmenIni(firmenIniNummer);
    CheckStateDirectory();
    // Made only here: on Windows the connection loads the Firebird client, and a missing one
    // must not keep the service from being checked.
    std::optional<fb::Connection> connection;
    // An embedded database is opened in a private copy: the engine writes into every file it
    // attaches, and the check changes nothing.
    std::optional<ScratchDatabase> copy;
    if (!ini)
        Line(kSkipped, "Datenbank nicht geprüft: erst firmen.ini berichtigen");
    const bool opened = ini && CheckDatabase(*ini, connection, copy);
    // The lock of the database as the server names it, as a run takes it too: a run that
    // holds it under another name of the database keeps every other run out all the same.
    CheckRunLock(ini ? &*ini : nullptr,
                 opened ? ReportedDatabaseIdentity(*connection, copy ? ini->DataBase : "") : "");
    if (opened) {
        if (CheckSchema(*connection))
            CheckWrites(*connection);
        else
            Line(kSkipped, "Rechte nicht geprüft: erst Tabellen und Spalten berichtigen");
        CheckSettings(*connection);
        ReportRefusalsWaiting(*connection);
        connection->disconnect();
    } else {
        const std::string reason = ini && !connection ? "kein Firebird-Client" : "keine Datenbank";
        Line(kSkipped, "Tabellen und Spalten nicht geprüft: " + reason);
        Line(kSkipped, "Rechte nicht geprüft: " + reason);
        Line(kSkipped, "Einstellungen DEF_LOHN nicht geprüft: " + reason);
        Line(kSkipped, "abgewiesene Sätze nicht gezählt: " + reason);
    }
    if (!CheckService())
        allPassed_ = false;
    return allPassed_;
}

std::optional<TLocalIni> ConfigurationCheck::CheckFirmenIni(std::int32_t firmenIniNummer) {
    try {
        std::optional<TLocalIni> ini(firmenIni_.empty() ? TLocalIni()
                                                        : TLocalIni::Chosen(firmenIni_));
        ini->ReadConnectionInfo(firmenIniNummer);
        ini->CheckConnectionInfo();
        Line(kOk, "firmen.ini " + ini->FirmenIniPath() + ", Abschnitt [CONNECTION" +
                      std::to_string(ini->ConnectionNumber()) + "]: Datenbank " + ini->DataBase +
                      Where(*ini));
        return ini;
    } catch (const std::exception& e) {
        Failed("firmen.ini: " + ErrorText(e));
        return std::nullopt;
    }
}

// Where the runs take their lock, and whether it can be taken there now: a lock directory
// that is missing or open to other accounts fails every run, which the check must say.
void ConfigurationCheck::CheckRunLock(const TLocalIni* ini, const std::string& reported) {
    try {
        const std::string where =
            "Laufsperre in " + RunLockDirectory() + " (" + RunLockDirectorySource() + ")";
        if (ini == nullptr) {
            Line(kOk, where);
            return;
        }
        std::vector<std::string> identities{ini->DatabaseIdentity()};
        if (!reported.empty())
            identities.push_back(reported);
        for (const std::string& identity : identities) {
            if (RunLock::TryAcquire(identity))
                continue;
            if (const std::string holder = RunLock::ForeignHolder(identity); !holder.empty())
                Failed(where + ": gehalten von einem Prozess eines anderen Kontos, " + holder +
                       "; jeder Lauf endet so mit Exit-Code 4");
            else
                Line(kOk, where + ": ein anderer Lauf arbeitet gerade" +
                              (identity == reported ? " (mit derselben Datenbank unter anderem "
                                                      "Namen)"
                                                    : ""));
            return;
        }
        Line(kOk, where + ": frei");
    } catch (const std::exception& e) {
        Failed("Laufsperre: " + ErrorText(e));
    }
}

// Where a download keeps what it sets aside, whether it can keep it there, and how much waits
// there for a person.
void ConfigurationCheck::CheckStateDirectory() {
    try {
        const std::string dir = StateDirectory::Path();
        // The run's own verdict: what it refuses is refused here, what it makes is no fault.
        try {
            Line(kOk,
                 "Zustandsverzeichnis " + dir +
                     (StateDirectory::Check() ? "" : ": fehlt noch, der erste Abruf legt es an"));
        } catch (const Exception& e) {
            Failed("Zustandsverzeichnis: " + std::string(e.what()));
            return;
        }
        const std::size_t waiting = QuarantineRestore::Waiting(firmenId_);
        Line(kInfo,
             "Quarantäne " + Quarantine::File(firmenId_) + ": " +
                 (waiting == 0 ? std::string("keine Elemente warten")
                               : std::to_string(waiting) +
                                     (waiting == 1 ? " Element wartet" : " Elemente warten") +
                                     " (zeitsync -wartend listet sie)"));
    } catch (const std::exception& e) {
        Failed("Zustandsverzeichnis: " + ErrorText(e));
    }
}

bool ConfigurationCheck::CheckDatabase(const TLocalIni& ini, std::optional<fb::Connection>& client,
                                       std::optional<ScratchDatabase>& copy) {
    const std::string what = "Datenbank " + ini.DataBase;
    try {
        client.emplace();
        ini.SetConnectionProps(*client);
    } catch (const std::exception& e) {
        Failed(what + ": " + ErrorText(e));
        return false;
    }
    fb::Connection& connection = *client;
    try {
        // A file the account cannot reach is not copied: the engine then says why, as it says
        // to a run, and cannot have written a byte.
        if (connection.engine() == fb::Engine::Embedded &&
            FindReadWriteObstacle(ini.DataBase).kind == ReadWriteObstacle::Kind::None) {
            copy.emplace(ini.DataBase);
            connection.setDatabase(copy->path());
        }
        ConnectWithHint(connection);
        Line(kOk, "Datenbank geöffnet als Benutzer " + connection.userName());
        return true;
    } catch (const Error& e) {
        Failed(what + " als Benutzer " + connection.userName() + ": " + ErrorText(e) + " (" +
               (e.hint().empty() ? "Ort: firmen.ini" : e.hint()) + ")");
    } catch (const std::exception& e) {
        Failed(what + " als Benutzer " + connection.userName() + ": " + ErrorText(e));
    }
    return false;
}

bool ConfigurationCheck::CheckSchema(fb::Connection& connection) {
    try {
        const std::vector<std::string> missing = MissingSchema(connection);
        if (missing.empty()) {
            Line(kOk, "Tabellen und Spalten: alle " + std::to_string(UsedTables().size()) +
                          " Tabellen vollständig");
            return true;
        }
        Failed("Tabellen und Spalten: es fehlt " + Joined(missing));
    } catch (const std::exception& e) {
        Failed("Tabellen und Spalten: " + ErrorText(e));
    }
    return false;
}

// A missing right or column fails the run on its first record: the check finds it first, by
// running the run's statements on no row and rolling them back.
void ConfigurationCheck::CheckWrites(fb::Connection& connection) {
    try {
        const std::vector<std::string> refused = WriteProbe::Refused(connection);
        if (refused.empty()) {
            Line(kOk, "Rechte: Benutzer " + connection.userName() +
                          " darf lesen und schreiben, was ein Lauf braucht");
            CheckWrittenRow(connection);
            return;
        }
        for (const std::string& r : refused)
            Failed("Rechte: Benutzer " + connection.userName() + " darf nicht " + r);
        Line(kSkipped, "Schreibprobe nicht gemacht: erst die Rechte berichtigen");
    } catch (const std::exception& e) {
        Failed("Rechte: " + ErrorText(e));
    }
}

// A rule that every row of a download meets would otherwise show only in a run, as every
// record refused.
void ConfigurationCheck::CheckWrittenRow(fb::Connection& connection) {
    try {
        const std::string refused = WriteProbe::RowRefused(connection);
        if (refused.empty())
            Line(kOk,
                 "Schreibprobe: ZEITDAT nimmt eine Zeile an, wie ein Abruf sie schreibt "
                 "(zurückgenommen)");
        else
            Failed("Schreibprobe: ZEITDAT weist eine Zeile ab, wie ein Abruf sie schreibt " +
                   refused);
    } catch (const std::exception& e) {
        Failed("Schreibprobe: " + ErrorText(e));
    }
}

void ConfigurationCheck::CheckSettings(fb::Connection& connection) {
    try {
        const TRundungsEinstellungen r = TRundungsEinstellungen::Lesen(connection);
        Line(kOk, "Einstellungen DEF_LOHN: BDETOLANFA=" + std::to_string(r.rundAnfAuf) +
                      " BDETOLENDE=" + std::to_string(r.rundEndeAb) +
                      " BDEIMMERRUNDEN=" + (r.ImmerRunden ? "1" : "0"));
    } catch (const std::exception& e) {
        Failed("Einstellungen DEF_LOHN (Tabelle INIFILE): " + ErrorText(e));
    }
}

void ConfigurationCheck::ReportRefusalsWaiting(fb::Connection& connection) {
    try {
        const std::string waiting = RefusalsText(CountRefusalsWaiting(connection));
        Line(kInfo, "abgewiesene Sätze in ZEITDAT: " +
                        (waiting.empty() ? std::string("keine")
                                         : waiting + " (warten, bis FEHLER geleert ist)"));
    } catch (const std::exception& e) {
        Line(kInfo, "abgewiesene Sätze nicht gezählt: " + ErrorText(e));
    }
}

bool ConfigurationCheck::CheckService() {
    std::string address;
    try {
        address = ServiceClient::BaseUrl();
        ServiceClient service;
        // The fetch changes nothing at the service; only the delete request would.
        const std::string reply = service.RequestGetData(firmenId_, passwort_);
        if (ServiceClient::RefusesPassword(reply, ServiceClient::Script::GetData)) {
            Line(kFailed, "Dienst " + address + ": Passwortfehler (" +
                              ServiceClient::PasswordRefusedHint(firmenId_) + ")");
            return false;
        }
        const DownloadReply data = DownloadReply::Read(reply);
        std::string unreadable;
        if (!data.unreadable.empty())
            unreadable = ", " + Counted(data.unreadable.size(), "Element", "Elemente") +
                         " unlesbar (ein Lauf legt sie in die Quarantäne)";
        const std::string proxy = service.Proxy();
        Line(kOk, "Dienst " + address + (proxy.empty() ? " direkt" : " über Proxy " + proxy) +
                      ": Zertifikat geprüft, FirmenID " + std::to_string(firmenId_) +
                      " und Passwort angenommen, " +
                      Counted(data.zeiten.size(), "Zeitensatz wartet", "Zeitensätze warten") +
                      unreadable);
        return true;
    } catch (const std::exception& e) {
        Line(kFailed, "Dienst " + (address.empty() ? std::string("(Adresse)") : address) + ": " +
                          ErrorText(e));
        return false;
    }
}

}  // namespace zs
