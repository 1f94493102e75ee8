#include "sync/DMain.h"

#include "platform/firebird/FbTransaction.h"
#include "platform/run/Errors.h"
#include "platform/text/Counted.h"
#include "sync/ConnectHint.h"
#include "sync/DatabaseIdentity.h"
#include "sync/RefusalsWaiting.h"
#include "sync/download/DownloadReply.h"
#include "sync/download/Quarantine.h"
#include "sync/download/QuarantineRestore.h"
#include "sync/download/WrittenKeys.h"

namespace zs {

TdmMain::TdmMain()
    : log_(OnLogString),
      upload_(connection_),
      zeitDatWriter_(connection_),
      transfer_(connection_, OnLogString, Counts) {
    transfer_.ReportRefusalsTo(OnRefusal);
}

TdmMain::~TdmMain() = default;

void TdmMain::Initialize(std::int32_t FirmenID, const std::string& Passwort,
                         bool Zeiten_Ueberleiten, bool OhneFertigungAbgeschl) {
    FFirmenID = FirmenID;
    FPasswort = Passwort;
    FZeiten_Ueberleiten = Zeiten_Ueberleiten;
    FOhneFertigungAbgeschl = OhneFertigungAbgeschl;
}

void TdmMain::DryRun(TLogString print) {
    dryRun_ = std::make_unique<DryRunReport>(connection_, std::move(print));
    transfer_.SetObserver(dryRun_.get());
}

void TdmMain::DryRunEnde() {
    if (dryRun_)
        dryRun_->Ende(downloaded_);
}

void TdmMain::ConnectToDB(const TLocalIni& firmenIni) {
    firmenIni.SetConnectionProps(connection_);
    if (dryRun_ && connection_.engine() == fb::Engine::Embedded) {
        scratch_.emplace(connection_.database());
        connection_.setDatabase(scratch_->path());
    }
    ConnectWithHint(connection_);
    reportedDatabase_ = ReportedDatabaseIdentity(connection_);
    try {
        lastKnownRefusals_ = zs::CountRefusalsWaiting(connection_);
    } catch (const EDatabaseError&) {
        // Counted again at the end, or not at all.
    }
    connection_.disconnect();
}

void TdmMain::CountRefusalsWaiting(bool reconnect) {
    Counts.refusalsWaiting = lastKnownRefusals_;
    try {
        Counts.quarantineWaiting = QuarantineRestore::Waiting(FFirmenID);
    } catch (const std::exception&) {
        // The summary then says that they were not counted.
        Counts.quarantineWaiting.reset();
    }
    if (!reconnect)
        return;
    try {
        const fb::Connection::Scope connected(connection_);
        Counts.refusalsWaiting = zs::CountRefusalsWaiting(connection_);
    } catch (const Error&) {
        // The count made at the connect stands.
    }
}

void TdmMain::LogReply(const std::string& reply) {
    log_.LogReply(reply);
}

Exception TdmMain::PasswordError(const std::string& message) const {
    Exception error(message);
    error.setHint(ServiceClient::PasswordRefusedHint(FFirmenID));
    return error;
}

// The service's answer to a wrong firm id or password, to the upload and the delete request.
void TdmMain::RefusePasswordReply(const std::string& reply, ServiceClient::Script script,
                                  const std::string& request) const {
    if (ServiceClient::RefusesPassword(reply, script))
        throw PasswordError("Passwortfehler (" + request + ")");
}

void TdmMain::DoSyncData() {
    log_.Log("Start SyncData");
    if (dryRun_) {
        dryRun_->Upload(upload_.BuildSyncData(FFirmenID, FPasswort, FOhneFertigungAbgeschl));
        Counts.employeesUploaded = upload_.LastListed().employees;
        Counts.activitiesUploaded = upload_.LastListed().activities;
        Counts.ordersUploaded = upload_.LastListed().orders;
        log_.Log("Fertig SyncData");
        return;
    }
    const std::string reply = service_.PostSyncData(
        [this] { return upload_.BuildSyncData(FFirmenID, FPasswort, FOhneFertigungAbgeschl); });
    LogReply(reply);
    RefusePasswordReply(reply, ServiceClient::Script::SyncData, "syncdata3.php");
    // Counted only once the service has taken the document.
    Counts.employeesUploaded = upload_.LastListed().employees;
    Counts.activitiesUploaded = upload_.LastListed().activities;
    Counts.ordersUploaded = upload_.LastListed().orders;
    log_.Log("Fertig SyncData");
}

TdmMain::StoredDownload TdmMain::StoreDownload(const DownloadReply& data, std::string_view reply) {
    // The whole download is one unit of work, committed before the delete request: the service
    // forgets only what is durably stored here, and a failure on any row that is not the row's
    // own fault stores none of it, so the next run fetches and writes the same records again.
    // What cannot be stored as delivered is kept aside in the quarantine file, which is on the
    // disk before the unit commits.
    Quarantine quarantine(FFirmenID);
    for (const UnreadableElement& u : data.unreadable)
        quarantine.Add(u.where, DownloadReply::Element(reply, u.offset, u.length), u.reason);
    // The elements waiting in the quarantine file go first (QuarantineRestore says in which
    // order what happens). A dry run tries them too, to show what the real run would store,
    // but leaves the file as it is.
    QuarantineRestore restore(connection_, FFirmenID);
    restore.Load();
    restore.SkipDelivered(data, reply);
    StoredDownload stored;
    fb::Transaction work(connection_);
    WrittenKeys keys;
    stored.restored = restore.Store(zeitDatWriter_, keys, quarantine);
    stored.zeiten = zeitDatWriter_.WriteTimeRecords(data.zeiten, reply, quarantine, keys);
    stored.starts = zeitDatWriter_.WriteStartStates(data.mitzeiten, reply, quarantine);
    restore.Settle(quarantine);
    stored.setAside = quarantine.retried();
    // A dry run keeps nothing aside: it only says what it would keep.
    if (!dryRun_)
        stored.quarantineFile = quarantine.Save();
    // A download that fails stores and counts nothing.
    CommitCounted(work, Counts, CountsOf(stored));
    // The file loses what the commit stored only now (QuarantineRestore::Finish).
    if (!dryRun_)
        Counts.quarantineWaiting = restore.Finish();
    if (!stored.quarantineFile.empty())
        Counts.quarantineFile = stored.quarantineFile;
    return stored;
}

RunCounts TdmMain::CountsOf(const StoredDownload& stored) {
    RunCounts counts;
    counts.recordsImported = stored.zeiten.imported;
    counts.recordsRestored = stored.restored.restored;
    // A refused record is kept, marked, but not imported for booking.
    counts.refusedByCode[static_cast<std::size_t>(Nummer(TBuchungsergebnis::Fehler))] =
        stored.zeiten.refusals.size();
    counts.recordsReplaced = stored.zeiten.replaced.size() + stored.restored.zeiten.replaced.size();
    counts.recordsQuarantined = stored.setAside;
    counts.startStatesApplied = stored.starts.applied;
    return counts;
}

void TdmMain::Refused(const Refusal& refusal) {
    if (OnRefusal)
        OnRefusal(refusal.record + " abgewiesen: " + refusal.reason);
    if (Counts.refusals.size() < RunCounts::kRefusalsListed)
        Counts.refusals.push_back(refusal);
}

void TdmMain::ReportDownload(const DownloadReply& data, const StoredDownload& stored) {
    const TimeRecordsWritten& zeiten = stored.zeiten;
    const StartStatesWritten& starts = stored.starts;
    if (dryRun_) {
        dryRun_->ZeitDat(stored.restored.stored, {}, stored.restored.storedFrom);
        dryRun_->ZeitDat(data.zeiten, zeiten.setAside);
        for (const UnreadableElement& u : data.unreadable)
            dryRun_->Quarantine(u.reason);
        for (const auto& kept : {zeiten.setAside, starts.setAside})
            for (const SetAside& a : kept)
                dryRun_->Quarantine(a.message);
    }
    for (const Refusal& r : zeiten.refusals)
        Refused(r);
    if (!log_.bound())
        return;
    for (const std::string& line : stored.restored.messages)
        log_.Log(line);
    for (const std::string& old : stored.restored.zeiten.replaced)
        log_.Log(old);
    log_.Log(std::to_string(zeiten.imported) + " Zeitensätze importiert");
    for (const Refusal& r : zeiten.refusals)
        log_.Log(r.record + ": " + r.reason);
    if (!zeiten.refusals.empty())
        log_.Log(Counted(zeiten.refusals.size(), "Zeitensatz", "Zeitensätze") + " abgewiesen");
    for (const std::string& old : zeiten.replaced)
        log_.Log(old);
    if (!zeiten.replaced.empty())
        log_.Log(Counted(zeiten.replaced.size(), "ZEITDAT-Zeile eines früheren Abrufs",
                         "ZEITDAT-Zeilen früherer Abrufe") +
                 " ersetzt");
    for (const UnreadableElement& u : data.unreadable)
        log_.Log("Element " + u.reason + "; in Quarantäne");
    for (const auto& kept : {zeiten.setAside, starts.setAside})
        for (const SetAside& a : kept)
            log_.Log(a.message + "; in Quarantäne");
    if (stored.setAside > 0)
        log_.Log(Counted(stored.setAside, "Element", "Elemente") + " in Quarantäne: " +
                 (dryRun_ ? std::string("Probelauf, nicht geschrieben") : stored.quarantineFile));
    log_.Log(std::to_string(starts.applied) + " Mitarbeiterstarts importiert");
}

void TdmMain::DoGetData() {
    log_.Log("Start GetData");
    std::string reply = service_.RequestGetData(FFirmenID, FPasswort);
    if (ServiceClient::RefusesPassword(reply, ServiceClient::Script::GetData)) {
        log_.Log(reply);
        // Nothing was synchronised; the run must not end as a success.
        throw PasswordError("Passwortfehler");
    }
    DownloadReply data = DownloadReply::Read(reply);

    const fb::Connection::Scope connected(connection_);
    // A dry run's one unit of work: the download's and the transfer run's own units become
    // its savepoints, the transfer run sees the rows the download wrote, and all of it is
    // rolled back before the connection closes.
    std::optional<fb::Transaction> probe;
    if (dryRun_)
        probe.emplace(connection_);

    // The text stays until the records are stored: one that cannot be is kept aside as it
    // stands there. Then only the records are needed; the text's memory goes back at once.
    const StoredDownload stored = StoreDownload(data, reply);
    std::string().swap(reply);
    ReportDownload(data, stored);

    log_.Log("Fertig GetData");
    if (dryRun_) {
        // The service keeps what it delivered for the real run.
        data.Release();
        if (FZeiten_Ueberleiten)
            transfer_.DoZeitdatUeberleiten();
        probe->rollback();
        downloaded_ = true;
        return;
    }
    log_.Log("Start DelData");
    const std::string deleted = service_.RequestDelData(FFirmenID, FPasswort);
    log_.Log(deleted);
    // The service kept what it delivered: booking it now would book it again on the next run.
    RefusePasswordReply(deleted, ServiceClient::Script::DelData, "deldata.php");
    log_.Log("Fertig DelData");

    // The transfer run reads ZEITDAT, not the reply.
    data.Release();
    if (FZeiten_Ueberleiten)
        transfer_.DoZeitdatUeberleiten();
}

}  // namespace zs
