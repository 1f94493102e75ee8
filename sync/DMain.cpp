#include "sync/DMain.h"

#include <cmath>
#include <optional>
#include <vector>

#include "booking/dmZeiterfa.h"
#include "config/CLocalIni.h"
#include "platform/Console.h"
#include "platform/Environment.h"
#include "platform/Errors.h"
#include "platform/HttpTimeout.h"
#include "platform/JsonReader.h"
#include "platform/Locale.h"
#include "platform/Sha1.h"
#include "platform/StopSignal.h"
#include "platform/TextCodec.h"
#include "platform/UrlRedaction.h"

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
      tbZeitDat(IBCConnection, "ZEITDAT", "FEHLER is NULL"),
      http_(HttpClientOptions{.userAgent = kUserAgent,
                              .caFile = GetEnv("ZEITSYNC_CA_FILE").value_or(""),
                              .stallTimeout = StallTimeoutFromEnvironment()}) {}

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
                            WithoutUserInfo(base));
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
    // The connection is held only while the lists are read, also when reading fails.
    const fb::Connection::Scope connected(IBCConnection);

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

namespace {

// One element of "zeiten", read and converted before anything is written.
struct TimeRecord {
    std::string where;  // "zeiten[3]": names the record in an error
    TDateTime anfang = 0;
    TDateTime ende = 0;
    std::string minumm;
    std::string tanumm;
    std::optional<std::string> ofnumm;
    std::optional<std::string> anumm;
    std::string bemerkung;
    std::optional<std::string> kennzeichen;
};

// One element of "mitzeiten"; without LASTTS the element is skipped.
struct StartState {
    std::string where;
    std::optional<TDateTime> lastts;
    std::string minumm;
    std::optional<TDateTime> arbStart;
    std::optional<TDateTime> tatStart;
};

struct DownloadReply {
    std::vector<TimeRecord> zeiten;
    std::vector<StartState> mitzeiten;
};

std::optional<std::string> NullableText(const JsonValue& element, std::string_view name) {
    const JsonValue v = element.member(name);
    if (v.isNull())
        return std::nullopt;
    return v.text();
}

TDateTime DateTimeOf(const JsonValue& v) {
    try {
        return locale::StrToDateTime(v.text());
    } catch (const EConvertError& e) {
        throw EConvertError(v.path() + ": " + e.what());
    }
}

std::optional<TDateTime> NullableDateTime(const JsonValue& element, std::string_view name) {
    const JsonValue v = element.member(name);
    if (v.isNull())
        return std::nullopt;
    return DateTimeOf(v);
}

TimeRecord ReadTimeRecord(const JsonValue& e) {
    TimeRecord r;
    r.where = e.path();
    r.anfang = DateTimeOf(e.member("ANFANG"));
    r.ende = DateTimeOf(e.member("ENDE"));
    // A JSON null in a member read without a null test is stored as the text "null".
    r.minumm = e.member("MINUMM").text();
    r.tanumm = e.member("TANUMM").text();
    r.ofnumm = NullableText(e, "OFNUMM");
    r.anumm = NullableText(e, "ANUMM");
    r.bemerkung = e.member("BEMERKUNG").text();
    r.kennzeichen = NullableText(e, "KENNZEICHEN");
    return r;
}

StartState ReadStartState(const JsonValue& e) {
    StartState s;
    s.where = e.path();
    s.lastts = NullableDateTime(e, "LASTTS");
    s.minumm = e.member("MINUMM").text();
    s.arbStart = NullableDateTime(e, "MIARBSTART");
    s.tatStart = NullableDateTime(e, "MITATSTART");
    return s;
}

// The whole reply is checked before the first write, so a malformed reply leaves the
// database untouched, and the error names the element and member at fault.
DownloadReply ReadReply(const std::string& reply) {
    try {
        const JsonDocument doc = JsonDocument::parse(reply);
        const JsonValue root = doc.root();
        const JsonValue zeiten = root.member("zeiten");
        const JsonValue mitzeiten = root.member("mitzeiten");
        DownloadReply r;
        const std::size_t zeitenCount = zeiten.size();
        const std::size_t mitzeitenCount = mitzeiten.size();
        r.zeiten.reserve(zeitenCount);
        for (std::size_t i = 0; i < zeitenCount; ++i)
            r.zeiten.push_back(ReadTimeRecord(zeiten.at(i)));
        r.mitzeiten.reserve(mitzeitenCount);
        for (std::size_t i = 0; i < mitzeitenCount; ++i)
            r.mitzeiten.push_back(ReadStartState(mitzeiten.at(i)));
        return r;
    } catch (const EJsonError& e) {
        throw EJsonError(std::string("time-data reply: ") + e.what());
    } catch (const EConvertError& e) {
        throw EConvertError(std::string("time-data reply: ") + e.what());
    }
}

// A database refusal names the record it concerns and keeps its own type.
[[noreturn]] void RethrowFor(const std::string& record) {
    try {
        throw;
    } catch (const EFirebirdError& e) {
        throw EFirebirdError(record + ": " + e.what(), e.sqlCode(), e.gdsCode());
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(record + ": " + e.what(), e.typeName());
    }
}

void SetText(fb::Query& q, std::string_view param, const std::optional<std::string>& v) {
    if (v)
        q.setString(param, *v);
    else
        q.setNull(param);
}

void SetDateTime(fb::Query& q, std::string_view param, const std::optional<TDateTime>& v) {
    if (v)
        q.setDateTime(param, *v);
    else
        q.setNull(param);
}

// One row per calendar day the span touches; none when it ends on an earlier day.
void WriteTimeRecord(fb::Query& qryInsZeitDat, const TimeRecord& r) {
    const std::int64_t first = DayNumber(r.anfang);
    const std::int64_t last = DayNumber(r.ende);
    for (std::int64_t day = first; day <= last; ++day) {
        try {
            qryInsZeitDat.setString("MINUMM", r.minumm);
            qryInsZeitDat.setDateTime("DATUM", static_cast<double>(day));
            qryInsZeitDat.setFloat("ANFANG",
                                   day == first ? TdmMain::DateTimeToHours(r.anfang) : 0.0);
            qryInsZeitDat.setFloat("ENDE", day == last ? TdmMain::DateTimeToHours(r.ende) : 24.0);
            qryInsZeitDat.setString("TANUMM", r.tanumm);
            SetText(qryInsZeitDat, "ANUMM", r.anumm);
            SetText(qryInsZeitDat, "OFNUMM", r.ofnumm);
            qryInsZeitDat.setString("BEMERKUNG", r.bemerkung);
            SetText(qryInsZeitDat, "KENNZEICHEN", r.kennzeichen);
            qryInsZeitDat.execute();
        } catch (const EDatabaseError&) {
            RethrowFor(r.where + " (MINUMM " + r.minumm + ", DATUM " +
                       locale::FormatShortDate(static_cast<double>(day)) + ")");
        }
    }
}

// Applies a start state when the stored one is more than a minute older; true when the
// update ran (also when it matched no employee).
bool ApplyStartState(fb::Query& qryGetMiTS, fb::Query& qryUpdMitarbei, const StartState& s) {
    if (!s.lastts)
        return false;
    try {
        qryGetMiTS.setString("MINUMM", s.minumm);
        qryGetMiTS.open();
        // No row or a NULL stamp counts as the zero point, so such an employee is updated.
        TDateTime stored = 0;
        if (!qryGetMiTS.eof() && !qryGetMiTS.field(std::size_t{0}).isNull())
            stored = qryGetMiTS.field(std::size_t{0}).asDateTime();
        qryGetMiTS.close();
        if (static_cast<long double>(stored) >= static_cast<long double>(*s.lastts) - kOneMinute)
            return false;
        qryUpdMitarbei.setString("MINUMM", s.minumm);
        SetDateTime(qryUpdMitarbei, "ARBSTART", s.arbStart);
        SetDateTime(qryUpdMitarbei, "TATSTART", s.tatStart);
        qryUpdMitarbei.execute();
        return true;
    } catch (const EDatabaseError&) {
        RethrowFor(s.where + " (MINUMM " + s.minumm + ")");
    }
}

}  // namespace

double TdmMain::DateTimeToHours(TDateTime t) {
    // Whole minutes, then hundredths of an hour, each to the even neighbour on a tie, in
    // extended precision: 07:30:31 is 451 minutes and 7.52, 23:59:45 is 24.0. The time of day
    // is first taken to the millisecond, as the date-time stands for a clock time: a double of
    // a later date holds 23:59:30 a hair below 1439.5 minutes, which must still be the tie
    // that goes to 1440.
    const long double days = t;
    const long double ms = std::nearbyintl(std::fabs(days - std::truncl(days)) * 86'400'000.0L);
    const long double minutes = std::nearbyintl(ms / 60'000.0L);
    const long double hundredths = std::nearbyintl(minutes / 60 * 100);
    return static_cast<double>(hundredths / 100);
}

void TdmMain::DoGetData() {
    Log("Start GetData");
    const std::string reply = RequestGetData();
    if (reply == "Passwortfehler\n") {
        Log(reply);
        // Nothing was synchronised; the run must not end as a success.
        throw Exception("Passwortfehler");
    }
    const DownloadReply data = ReadReply(reply);

    const fb::Connection::Scope connected(IBCConnection);

    for (const TimeRecord& r : data.zeiten) {
        StopSignal::ThrowIfReceived();
        WriteTimeRecord(qryInsZeitDat, r);
    }
    if (LogBound())
        Log(std::to_string(data.zeiten.size()) + " Zeitensätze importiert");

    std::size_t updated = 0;
    for (const StartState& s : data.mitzeiten) {
        StopSignal::ThrowIfReceived();
        if (ApplyStartState(qryGetMiTS, qryUpdMitarbei, s))
            ++updated;
    }
    if (LogBound())
        Log(std::to_string(updated) + " Mitarbeiterstarts importiert");

    Log("Fertig GetData");
    Log("Start DelData");
    Log(RequestDelData());
    Log("Fertig DelData");

    if (FZeiten_Ueberleiten)
        DoZeitdatUeberleiten();
}

// ---- Transfer run ---------------------------------------------------------------------------

void TdmMain::DoZeitdatUeberleiten() {
    Log("Start Zeitdat überleiten");
    TZeiterfassung zeiterfassung(IBCConnection);
    std::int32_t ok = 0;
    std::int32_t fehler = 0;
    for (tbZeitDat.open(); !tbZeitDat.eof();) {
        StopSignal::ThrowIfReceived();
        const std::string miNumm = tbZeitDat.field("MINUMM").asString();
        std::string message;
        const int r = BookZeitDatRow(zeiterfassung, message);
        if (r == 0) {
            ++ok;
            tbZeitDat.remove();
            continue;
        }
        ++fehler;
        tbZeitDat.setAndPost("FEHLER", "ZEIT(" + std::to_string(r) + ")");
        if (LogBound()) {
            Log("Fehler Mit: " + miNumm + " Zeit:" + std::to_string(r) + " ");
            if (!message.empty())
                Log(message);
        }
        tbZeitDat.next();
    }
    tbZeitDat.close();
    if (LogBound())
        Log(locale::FormatDateTime(NowLocal()) + "  Ende Zeitdat überleiten OK=" +
            std::to_string(ok) + " Fehler=" + std::to_string(fehler));
}

int TdmMain::BookZeitDatRow(TZeiterfassung& zeiterfassung, std::string& message) {
    const fb::Table& row = tbZeitDat;
    zeiterfassung.Mitarbeiter(row.field("MINUMM").asString());
    zeiterfassung.Datum(DayNumber(row.field("DATUM").asDateTime()));
    double anfang = row.field("ANFANG").asFloat();
    double ende = row.field("ENDE").asFloat();
    const std::string kennzeichen = row.field("KENNZEICHEN").asString();
    zeiterfassung.Runden(anfang, ende, kennzeichen == "S" || kennzeichen == "B",
                         kennzeichen == "E" || kennzeichen == "B");
    double p = 0.0;
    double pb = 0.0;
    zeiterfassung.CalcSumPausen(anfang, ende, p, pb, false);
    const std::string tat = row.field("TANUMM").asString();
    const std::string offert = row.field("OFNUMM").asString();
    const std::string auftrag = row.field("ANUMM").asString();
    std::string zl;
    double zm = 0.0;
    try {
        zeiterfassung.Zulagencheck(tat, offert, auftrag, ende - anfang - p - pb, zl, zm);
    } catch (const Exception& e) {
        // An activity the suite does not know: this record cannot be booked, but the records
        // after it can; marking it keeps every later run from stopping at the same row.
        message = std::string(e.what()) + " Tat: " + tat;
        return 5;
    }
    return zeiterfassung.Insert(tat, offert, auftrag, anfang, ende, p, pb, "", zl, zm, 0, -1.0,
                                row.field("BEMERKUNG").asString(), true);
}

}  // namespace zs
