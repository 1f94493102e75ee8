#include "sync/DMain.h"

#include "config/CLocalIni.h"
#include "platform/Errors.h"
#include "sync/DownloadReply.h"

namespace zs {
namespace {

// Firebird's "user name and password are not defined": the login was refused.
constexpr long kLoginRefused = 335544472L;

}  // namespace

TdmMain::TdmMain()
    : log_(OnLogString),
      upload_(IBCConnection),
      download_(IBCConnection, Counts),
      transfer_(IBCConnection, OnLogString, Counts) {}

TdmMain::~TdmMain() = default;

void TdmMain::Initialize(std::int32_t FirmenID, const std::string& Passwort,
                         bool Zeiten_Ueberleiten, bool OhneFertigungAbgeschl) {
    FFirmenID = FirmenID;
    FPasswort = Passwort;
    FZeiten_Ueberleiten = Zeiten_Ueberleiten;
    FOhneFertigungAbgeschl = OhneFertigungAbgeschl;
}

void TdmMain::ConnectToDB(std::int32_t FirmenIniNummer) {
    {
        TLocalIni localIni;
        localIni.ReadConnectionInfo(FirmenIniNummer);
        localIni.SetConnectionProps(IBCConnection);
    }
    try {
        IBCConnection.connect();
    } catch (const EFirebirdError& e) {
        if (e.gdsCode() != kLoginRefused)
            throw;
        throw EFirebirdError(std::string(e.what()) + " (Benutzer \"" + IBCConnection.userName() +
                                 "\"; andere Anmeldung mit ZEITSYNC_DB_USER und "
                                 "ZEITSYNC_DB_PASSWORD)",
                             e.sqlCode(), e.gdsCode());
    }
    IBCConnection.disconnect();
}

void TdmMain::LogReply(const std::string& reply) {
    log_.LogReply(reply);
}

void TdmMain::DoSyncData() {
    log_.Log("Start SyncData");
    LogReply(service_.PostSyncData(
        [this] { return upload_.BuildSyncData(FFirmenID, FPasswort, FOhneFertigungAbgeschl); }));
    // Counted only once the service has taken the document.
    Counts.employeesUploaded = upload_.LastListed().employees;
    Counts.activitiesUploaded = upload_.LastListed().activities;
    Counts.ordersUploaded = upload_.LastListed().orders;
    log_.Log("Fertig SyncData");
}

void TdmMain::DoGetData() {
    log_.Log("Start GetData");
    const std::string reply = service_.RequestGetData(FFirmenID, FPasswort);
    if (reply == "Passwortfehler\n") {
        log_.Log(reply);
        // Nothing was synchronised; the run must not end as a success.
        throw Exception("Passwortfehler");
    }
    const DownloadReply data = DownloadReply::Read(reply);

    const fb::Connection::Scope connected(IBCConnection);

    download_.WriteTimeRecords(data.zeiten);
    if (log_.bound())
        log_.Log(std::to_string(data.zeiten.size()) + " Zeitensätze importiert");
    const std::size_t updated = download_.WriteStartStates(data.mitzeiten);
    if (log_.bound())
        log_.Log(std::to_string(updated) + " Mitarbeiterstarts importiert");

    log_.Log("Fertig GetData");
    log_.Log("Start DelData");
    log_.Log(service_.RequestDelData(FFirmenID, FPasswort));
    log_.Log("Fertig DelData");

    if (FZeiten_Ueberleiten)
        transfer_.DoZeitdatUeberleiten();
}

}  // namespace zs
