#pragma once

#include <cstdint>
#include <string>

#include "platform/FbConnection.h"
#include "sync/ConsoleLog.h"
#include "sync/Download.h"
#include "sync/ProgressLog.h"
#include "sync/RunCounts.h"
#include "sync/ServiceClient.h"
#include "sync/TransferRun.h"
#include "sync/UploadDocument.h"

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
    /// What this run did so far; filled as the steps go.
    RunCounts Counts;

    void Initialize(std::int32_t FirmenID, const std::string& Passwort, bool Zeiten_Ueberleiten,
                    bool OhneFertigungAbgeschl);
    /// Selects the connection of "firmen.ini", configures it, connects and disconnects.
    void ConnectToDB(std::int32_t FirmenIniNummer);
    /// Master-data upload.
    void DoSyncData();
    /// Time-data download, ending with the transfer run when asked.
    void DoGetData();

    /// Logs a reply of the service line by line.
    void LogReply(const std::string& reply);

  private:
    /// Throws when the service answered `request` with its password error.
    static void RefusePasswordReply(const std::string& reply, const std::string& request);

    fb::Connection IBCConnection;
    ProgressLog log_;
    ServiceClient service_;
    UploadDocument upload_;
    Download download_;
    TransferRun transfer_;

    std::int32_t FFirmenID = 0;
    std::string FPasswort;
    bool FZeiten_Ueberleiten = false;
    bool FOhneFertigungAbgeschl = false;
};

}  // namespace zs
