#include "sync/waiting/WaitingList.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <optional>
#include <utility>
#include <vector>

#include "booking/RefusalMark.h"
#include "config/CLocalIni.h"
#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbQuery.h"
#include "platform/text/DateTime.h"
#include "platform/text/Locale.h"
#include "sync/download/Quarantine.h"
#include "sync/download/QuarantineFile.h"

namespace zs {
namespace {

// A member of the element as text: a string as it is, another value as JSON, "-" when
// missing or null.
std::string Member(const rapidjson::Value& element, const char* name) {
    const auto m = element.FindMember(name);
    if (m == element.MemberEnd() || m->value.IsNull())
        return "-";
    if (m->value.IsString())
        return std::string(m->value.GetString(), m->value.GetStringLength());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    m->value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// What the element is, as far as it can be read.
std::string Describe(const QuarantineFile::Line& l) {
    rapidjson::Document d;
    d.Parse(l.element.c_str(), l.element.size());
    if (d.HasParseError() || !d.IsObject())
        return l.where + " " + l.element;
    if (l.where.starts_with("mitzeiten"))
        return "Mitarbeiterstart MINUMM " + Member(d, "MINUMM") + ", LASTTS " + Member(d, "LASTTS");
    return "MINUMM " + Member(d, "MINUMM") + ", " + Member(d, "ANFANG") + " bis " +
           Member(d, "ENDE") + ", TANUMM " + Member(d, "TANUMM") + ", BEMERKUNG \"" +
           Member(d, "BEMERKUNG") + "\"";
}

std::string Hours(double h) {
    return locale::FloatToStr(h);
}

}  // namespace

WaitingList::WaitingList(std::int32_t firmenId, LineSink writeLine, std::string firmenIni)
    : firmenId_(firmenId), writeLine_(std::move(writeLine)), firmenIni_(std::move(firmenIni)) {}

void WaitingList::Write(std::int32_t firmenIniNummer) {
    WriteQuarantine();
    WriteRefusals(firmenIniNummer);
}

void WaitingList::WriteQuarantine() {
    const std::string path = Quarantine::File(firmenId_);
    const std::vector<QuarantineFile::Line> lines = QuarantineFile::Read(path);
    writeLine_("Quarantäne " + path + ": " + std::to_string(lines.size()) +
               (lines.size() == 1 ? " Element wartet" : " Elemente warten"));
    for (const QuarantineFile::Line& l : lines) {
        if (!l.readable) {
            writeLine_("  unlesbare Zeile (von Hand prüfen und aus der Datei löschen): " +
                       l.text.substr(0, 200));
            continue;
        }
        const std::string todo =
            l.retry ? "jeder Abruf versucht es erneut; die Ursache beheben oder die Zeit von Hand "
                      "erfassen und die Zeile löschen"
                    : "ersetzte Werte, werden nicht erneut versucht; entscheiden, welche Zeit "
                      "gilt, gegebenenfalls von Hand erfassen, dann die Zeile löschen";
        writeLine_("  " + Describe(l) + ": " + l.reason + " (beiseite seit " + l.time + "; " +
                   todo + ")");
    }
}

void WaitingList::WriteRefusals(std::int32_t firmenIniNummer) {
    TLocalIni ini = firmenIni_.empty() ? TLocalIni() : TLocalIni::Chosen(firmenIni_);
    ini.ReadConnectionInfo(firmenIniNummer);
    fb::Connection connection;
    ini.SetConnectionProps(connection);
    const fb::Connection::Scope connected(connection);
    fb::Query query(connection,
                    "select MINUMM, DATUM, ANFANG, ENDE, FEHLER from ZEITDAT "
                    "where FEHLER starting with 'ZEIT(' order by DATUM, MINUMM, ANFANG");
    std::vector<std::string> rows;
    for (query.open(); !query.eof(); query.next()) {
        const std::string fehler = query.field(std::size_t{4}).asString();
        const std::optional<RefusalMark> mark = RefusalMark::Parse(fehler);
        rows.push_back("  MINUMM " + query.field(std::size_t{0}).asString() + ", " +
                       IsoDate(DecodeDateTime(query.field(std::size_t{1}).asDateTime())) + " " +
                       Hours(query.field(std::size_t{2}).asFloat()) + " bis " +
                       Hours(query.field(std::size_t{3}).asFloat()) + ": " + fehler +
                       (mark ? " - " + std::string(mark->Meaning()) : std::string()));
    }
    query.close();
    writeLine_(
        "abgewiesene Sätze in ZEITDAT: " + std::to_string(rows.size()) +
        (rows.empty() ? "" : " (Ursache beheben, dann FEHLER leeren oder den Satz löschen)"));
    for (const std::string& row : rows)
        writeLine_(row);
}

}  // namespace zs
