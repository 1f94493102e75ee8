#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/CLocalIni.h"
#include "platform/firebird/FbConnection.h"
#include "platform/run/Errors.h"
#include "sync/RunCounts.h"
#include "sync/ServiceClient.h"
#include "sync/download/QuarantineRestore.h"
#include "sync/download/ZeitDatWriter.h"
#include "sync/dryrun/DryRunReport.h"
#include "sync/dryrun/ScratchDatabase.h"
#include "sync/log/MyLog.h"
#include "sync/log/ProgressLog.h"
#include "sync/transfer/TransferRun.h"
#include "sync/upload/UploadDocument.h"

namespace zs {

/// The main module: owns the database connection, the HTTP client and the run parameters,
/// and runs the upload, the download and the transfer run, in the units that do each job.
class TdmMain {
  public:
    TdmMain();
    ~TdmMain();
    TdmMain(const TdmMain&) = delete;
    TdmMain& operator=(const TdmMain&) = delete;

    TLogString OnLogString;
    /// One line per refused record, for the run's output whether or not it logs its progress.
    TLogString OnRefusal;
    /// What this run did so far; filled as the steps go.
    RunCounts Counts;

    void Initialize(std::int32_t FirmenID, const std::string& Passwort, bool Zeiten_Ueberleiten,
                    bool OhneFertigungAbgeschl);
    /// Makes this run a dry run, before `ConnectToDB`: the upload builds its document and
    /// sends nothing; the download fetches, writes and books in one unit of work that is
    /// rolled back, and sends no delete request. What would have happened goes to `print`.
    /// An embedded database is worked on in a private copy, so that its file stays as it was
    /// to the byte.
    void DryRun(TLogString print);
    /// Ends a dry run that went through with the line that says nothing was stored or sent.
    void DryRunEnde();

    /// Configures the connection that `firmenIni` read (the run's one reading of the file),
    /// connects, asks the server which database it opened (`ReportedDatabase`) and
    /// disconnects.
    void ConnectToDB(const TLocalIni& firmenIni);
    /// The database as the server reported it at `ConnectToDB`: the same text for every name
    /// and address of one database; empty when the server did not tell.
    const std::string& ReportedDatabase() const { return reportedDatabase_; }
    /// Counts the ZEITDAT rows that wait with a refusal mark into Counts.refusalsWaiting, on a
    /// connection of its own when `reconnect` allows one, which is not after the connection
    /// was lost; then, or when the count fails, the count made at `ConnectToDB` stands. Never
    /// throws.
    void CountRefusalsWaiting(bool reconnect);
    /// Master-data upload.
    void DoSyncData();
    /// Time-data download, ending with the transfer run when asked.
    void DoGetData();

    /// Logs a reply of the service line by line.
    void LogReply(const std::string& reply);

  private:
    /// Throws when the service answered `request` with its password error.
    void RefusePasswordReply(const std::string& reply, ServiceClient::Script script,
                             const std::string& request) const;
    /// The service's password error, with what to check.
    Exception PasswordError(const std::string& message) const;
    /// What one download stored.
    struct StoredDownload {
        TimeRecordsWritten zeiten;
        StartStatesWritten starts;
        /// Elements of the quarantine file tried again: stored, or waiting with this try's reason.
        RestoreResult restored;
        /// Elements kept aside in the quarantine.
        std::size_t setAside = 0;
        /// The quarantine file appended to; empty when none was (nothing kept aside, dry run).
        std::string quarantineFile;
    };
    /// Writes the records and start states in one unit of work and counts them as it commits;
    /// what cannot be stored as delivered goes, as it stands in `reply`, to the quarantine
    /// file.
    StoredDownload StoreDownload(const DownloadReply& data, std::string_view reply);
    /// The run's counts of a stored download.
    static RunCounts CountsOf(const StoredDownload& stored);
    /// Tells the log, and the dry run's report, what became of each element.
    void ReportDownload(const DownloadReply& data, const StoredDownload& stored);
    /// Tells the run's output of a record the download refused and lists it for the summary.
    void Refused(const Refusal& refusal);

    std::optional<ScratchDatabase> scratch_;
    /// The main module's one database connection, which every job of the run shares.
    fb::Connection connection_;
    ProgressLog log_;
    ServiceClient service_;
    UploadDocument upload_;
    ZeitDatWriter zeitDatWriter_;
    TransferRun transfer_;
    std::unique_ptr<DryRunReport> dryRun_;
    bool downloaded_ = false;
    std::string reportedDatabase_;
    /// The refusals waiting when the run connected.
    std::optional<RunCounts::ByCode> lastKnownRefusals_;

    std::int32_t FFirmenID = 0;
    std::string FPasswort;
    bool FZeiten_Ueberleiten = false;
    bool FOhneFertigungAbgeschl = false;
};

}  // namespace zs
