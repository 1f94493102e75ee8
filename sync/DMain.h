#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"
#include "platform/FbConnection.h"
#include "platform/FbDataSet.h"
#include "platform/FbQuery.h"
#include "platform/FbTable.h"
#include "platform/HttpClient.h"

namespace zs {

class TZeiterfassung;

/// The log event: takes one message; may be empty (unbound), and then messages are dropped.
using TLogString = std::function<void(const std::string& aStr)>;

/// The console sink of the progress log.
class TMyLog {
  public:
    /// Writes the local date and time, two blanks and the message as one console line; one
    /// trailing line feed of the message is dropped.
    static void Log2Console(const std::string& aStr);
};

/// The main module: owns the database connection, the download statements, the HTTP client
/// and the run parameters, and runs the upload, the download and the transfer run.
class TdmMain {
  public:
    TdmMain();
    ~TdmMain();
    TdmMain(const TdmMain&) = delete;
    TdmMain& operator=(const TdmMain&) = delete;

    TLogString OnLogString;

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
    /// The lines `LogReply` logs: cut at line feeds, quoted pieces unquoted, one final empty
    /// piece dropped.
    static std::vector<std::string> SplitReply(const std::string& reply);

    /// 40 upper-case hex digits: SHA-1 twice over the password's Windows-1252 bytes.
    static std::string PasswordHash(const std::string& password);
    /// Escapes and quotes a text for the upload document.
    static std::string JsonQuote(std::string_view text);
    /// A date-time column as it stands in the upload document: null or "yyyy-mm-dd hh:nn:ss".
    static std::string JsonDateTime(const fb::Field& field);

    std::string BuildSyncData();
    std::string RequestGetData();
    std::string RequestDelData();
    std::string PostSyncData();

    /// Time of day of a date-time as decimal hours, rounded to whole minutes, then hundredths.
    static double DateTimeToHours(TDateTime t);

    fb::Connection IBCConnection;

  private:
    void Log(const std::string& message) const;
    bool LogBound() const { return static_cast<bool>(OnLogString); }
    std::string ServiceUrl(const std::string& pathAndQuery) const;
    void DoZeitdatUeberleiten();
    /// Books the current row of tbZeitDat; the booking result, 5 with `message` set when the
    /// allowance check refused the record's activity.
    int BookZeitDatRow(TZeiterfassung& zeiterfassung, std::string& message);

    fb::Query qryInsZeitDat;
    fb::Query qryGetMiTS;
    fb::Query qryUpdMitarbei;
    fb::Query query;
    fb::Table tbZeitDat;
    HttpClient http_;

    std::int32_t FFirmenID = 0;
    std::string FPasswort;
    bool FZeiten_Ueberleiten = false;
    bool FOhneFertigungAbgeschl = false;
};

}  // namespace zs
