#include "sync/DMain.h"

#include "config/CLocalIni.h"
#include "platform/Console.h"
#include "platform/Errors.h"
#include "platform/Locale.h"

namespace zs {
namespace {

constexpr const char* kUserAgent = "Orvex_Horlamo";

}  // namespace

void TMyLog::Log2Console(const std::string& aStr) {
    std::string_view text(aStr);
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    console::WriteLine(locale::FormatDateTime(NowLocal()) + "  " + std::string(text));
}

TdmMain::TdmMain()
    : qryInsZeitDat(IBCConnection,
                    "UPDATE OR INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, ANUMM, "
                    "OFNUMM, BEMERKUNG, KENNZEICHEN)\r\n"
                    "VALUES (:MINUMM, :DATUM, :ANFANG, :ENDE, :TANUMM, :ANUMM, :OFNUMM, "
                    ":BEMERKUNG, :KENNZEICHEN);"),
      qryGetMiTS(IBCConnection,
                 "Select MIZTLASTTS\r\n"
                 "from MITARBEI\r\n"
                 "where MINUMM=:MINUMM\r\n"),
      qryUpdMitarbei(IBCConnection,
                     "UPDATE MITARBEI\r\n"
                     "SET MIARBSTART=:ARBSTART, MITATSTART=:TATSTART, "
                     "MIZTLASTTS=current_timestamp\r\n"
                     "WHERE MINUMM=:MINUMM\r\n"),
      query(IBCConnection),
      http_(HttpClientOptions{kUserAgent, "*/*", {}}) {}

TdmMain::~TdmMain() = default;

void TdmMain::Initialize(std::int32_t FirmenID, const std::string& Passwort,
                         bool Zeiten_Ueberleiten, bool OhneFertigungAbgeschl) {
    FFirmenID = FirmenID;
    FPasswort = Passwort;
    FZeiten_Ueberleiten = Zeiten_Ueberleiten;
    FOhneFertigungAbgeschl = OhneFertigungAbgeschl;
}

void TdmMain::Log(const std::string& message) const {
    if (OnLogString)
        OnLogString(message);
}

// ---- Connection setup -------------------------------------------------------------------

void TdmMain::ConnectToDB(std::int32_t FirmenIniNummer) {
    {
        TLocalIni localIni;
        localIni.ReadConnectionInfo(FirmenIniNummer);
        localIni.SetConnectionProps(IBCConnection);
    }
    IBCConnection.connect();
    IBCConnection.disconnect();
}

// ---- Progress log -------------------------------------------------------------------------

std::vector<std::string> TdmMain::SplitReply(const std::string& reply) {
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    while (true) {
        if (pos < reply.size() && reply[pos] == '"') {
            // A quoted piece may run over line feeds; "" inside stands for one quote.
            std::string text;
            ++pos;
            while (pos < reply.size()) {
                if (reply[pos] == '"') {
                    if (pos + 1 < reply.size() && reply[pos + 1] == '"') {
                        text += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                text += reply[pos++];
            }
            pieces.push_back(std::move(text));
            const std::size_t lf = reply.find('\n', pos);
            const std::string rest = reply.substr(pos, lf == std::string::npos ? lf : lf - pos);
            if (!rest.empty())
                pieces.push_back(rest);
            if (lf == std::string::npos)
                break;
            pos = lf + 1;
        } else {
            const std::size_t lf = reply.find('\n', pos);
            if (lf == std::string::npos) {
                pieces.push_back(reply.substr(pos));
                break;
            }
            pieces.push_back(reply.substr(pos, lf - pos));
            pos = lf + 1;
        }
    }
    if (!pieces.empty() && pieces.back().empty())
        pieces.pop_back();
    return pieces;
}

void TdmMain::LogReply(const std::string& reply) {
    if (reply.empty() || !OnLogString)
        return;
    for (const auto& line : SplitReply(reply))
        OnLogString(line);
}

// ---- Service access -------------------------------------------------------------------------

std::string TdmMain::ServiceUrl(const std::string& pathAndQuery) const {
    (void)pathAndQuery;
    throw Exception("ServiceUrl: not built yet");
}

std::string TdmMain::PasswordHash(const std::string& password) {
    (void)password;
    throw Exception("PasswordHash: not built yet");
}

std::string TdmMain::JsonQuote(std::string_view text) {
    (void)text;
    throw Exception("JsonQuote: not built yet");
}

std::string TdmMain::JsonDateTime(const fb::Field& field) {
    (void)field;
    throw Exception("JsonDateTime: not built yet");
}

std::string TdmMain::RequestGetData() {
    throw Exception("RequestGetData: not built yet");
}

std::string TdmMain::RequestDelData() {
    throw Exception("RequestDelData: not built yet");
}

std::string TdmMain::PostSyncData() {
    throw Exception("PostSyncData: not built yet");
}

// ---- Master-data upload ---------------------------------------------------------------------

std::string TdmMain::BuildSyncData() {
    throw Exception("BuildSyncData: not built yet");
}

void TdmMain::DoSyncData() {
    throw Exception("DoSyncData: not built yet");
}

// ---- Time-data download ---------------------------------------------------------------------

double TdmMain::DateTimeToHours(TDateTime t) {
    (void)t;
    throw Exception("DateTimeToHours: not built yet");
}

void TdmMain::DoGetData() {
    throw Exception("DoGetData: not built yet");
}

// ---- Transfer run ---------------------------------------------------------------------------

void TdmMain::DoZeitdatUeberleiten() {
    throw Exception("DoZeitdatUeberleiten: not built yet");
}

}  // namespace zs
