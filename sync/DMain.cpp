#include "sync/DMain.h"

#include "config/CLocalIni.h"
#include "platform/Console.h"
#include "platform/Environment.h"
#include "platform/Errors.h"
#include "platform/Locale.h"
#include "platform/Sha1.h"
#include "platform/TextCodec.h"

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
      http_(HttpClientOptions{kUserAgent, "*/*", GetEnv("ZEITSYNC_CA_FILE").value_or("")}) {}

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
    static constexpr std::string_view kServiceUrl = "https://online.orvex.de/zeit/";
    static constexpr std::string_view kScheme = "HTTPS://";
    std::string base(kServiceUrl);
    if (const auto configured = GetEnv("ZEITSYNC_SERVICE_URL");
        configured && !configured->empty()) {
        base = *configured;
        // The password digest travels in the address and in the upload: never in the clear.
        if (base.size() <= kScheme.size() ||
            AsciiUpperCase(base.substr(0, kScheme.size())) != kScheme || base.back() != '/')
            throw Exception("ZEITSYNC_SERVICE_URL ist keine https-Adresse mit \"/\" am Ende: " +
                            base);
    }
    return base + pathAndQuery;
}

std::string TdmMain::PasswordHash(const std::string& password) {
    return HexUpper(Sha1(Sha1(Utf8ToCp1252(password))));
}

std::string TdmMain::JsonQuote(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '/':
                out += "\\/";
                break;
            case '\t':
                break;
            // Control characters left raw would make the document invalid JSON.
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                if (const auto b = static_cast<unsigned char>(c); b < 0x20) {
                    out += "\\u00";
                    out += "0123456789abcdef"[b >> 4];
                    out += "0123456789abcdef"[b & 0x0F];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string TdmMain::JsonDateTime(const fb::Field& field) {
    if (field.isNull())
        return "null";
    const DateTimeParts t = DecodeDateTime(field.asDateTime());
    auto digits = [](int value, std::size_t width) {
        std::string text = std::to_string(value);
        return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
    };
    return "\"" + digits(t.year, 4) + "-" + digits(t.month, 2) + "-" + digits(t.day, 2) + " " +
           digits(t.hour, 2) + ":" + digits(t.minute, 2) + ":" + digits(t.second, 2) + "\"";
}

std::string TdmMain::RequestGetData() {
    return http_.get(ServiceUrl("getdata4.php?FID=" + std::to_string(FFirmenID) + "&PWH=*" +
                                PasswordHash(FPasswort)));
}

std::string TdmMain::RequestDelData() {
    return http_.get(ServiceUrl("deldata.php?FID=" + std::to_string(FFirmenID) + "&PWH=*" +
                                PasswordHash(FPasswort)));
}

std::string TdmMain::PostSyncData() {
    const std::string url = ServiceUrl("syncdata3.php");
    return http_.post(url, BuildSyncData());
}

// ---- Master-data upload ---------------------------------------------------------------------

std::string TdmMain::BuildSyncData() {
    IBCConnection.connect();
    // The connection is held only while the lists are read, also when reading fails.
    struct Disconnect {
        fb::Connection& connection;
        ~Disconnect() { connection.disconnect(); }
    } disconnect{IBCConnection};

    std::string doc = "{\"FirmenID\": " + std::to_string(FFirmenID) + ",\"Passwort\": \"*" +
                      PasswordHash(FPasswort) + "\",\"mitarbeiter\": [";
    auto text = [this](const char* column) { return JsonQuote(query.field(column).asString()); };
    auto dateTime = [this](const char* column) { return JsonDateTime(query.field(column)); };
    auto appendList = [&](std::string sql, const auto& members) {
        query.setSql(std::move(sql));
        query.open();
        while (!query.eof()) {
            doc += "{" + members() + "}";
            query.next();
            if (!query.eof())
                doc += ",";
        }
        query.close();
    };

    appendList(
        "Select MINUMM,MINAME,MITATSTART,MIARBSTART,MIZTLASTTS\r\n"
        "from MITARBEI WHERE MIONLINEZEIT=1 and \r\n"
        "((MIAUSTR is NULL) or (MIAUSTR>current_timestamp)) order by MINUMM",
        [&] {
            return "\"Numm\": " + text("MINUMM") + ",\"Name\": " + text("MINAME") +
                   ",\"Arbst\": " + dateTime("MIARBSTART") +
                   ",\"Tatst\": " + dateTime("MITATSTART") + ",\"TS\": " + dateTime("MIZTLASTTS");
        });
    doc += "],\"tat\": [";
    appendList("Select TaNumm,TaName,Tatart from taetigke where TARMTAT=TANUMM and TAONLINEZEIT=1",
               [&] {
                   return "\"Numm\": " + text("TANUMM") + ",\"Name\": " + text("TANAME") +
                          ",\"Art\": " + text("TATART");
               });
    doc += "],\"auftraege\": [";
    std::string orders =
        "Select AOfNumm,ANumm,AKdNumm,AsGegenSt from auftrag where AsAbgeschl is null";
    if (FOhneFertigungAbgeschl)
        orders += "\r\n and AsFertAbg is Null";
    appendList(std::move(orders), [&] {
        return "\"Of\": " + text("AOFNUMM") + ",\"A\": " + text("ANUMM") +
               ",\"Ge\": " + text("ASGEGENST") + ",\"Kd\": " + text("AKDNUMM");
    });
    doc += "]}";
    return doc;
}

void TdmMain::DoSyncData() {
    Log("Start SyncData");
    LogReply(PostSyncData());
    Log("Fertig SyncData");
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
