#include "sync/waiting/WaitingList.h"

#include <exception>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "booking/Refusal.h"
#include "booking/RefusalMark.h"
#include "booking/ZeitDatBuchung.h"
#include "config/CLocalIni.h"
#include "platform/files/FileSystem.h"
#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbQuery.h"
#include "platform/text/DateTime.h"
#include "platform/text/JsonObjectMembers.h"
#include "platform/text/Locale.h"
#include "platform/text/TextCodec.h"
#include "sync/ConnectHint.h"
#include "sync/download/Quarantine.h"
#include "sync/download/QuarantineFile.h"
#include "sync/dryrun/ScratchDatabase.h"
#include "sync/waiting/RefusalRetry.h"

namespace zs {
namespace {

// The start of `text`: a line of the list names what it shows, and a person reads the rest in
// the file.
std::string Start(const std::string& text) {
    return Utf8Shortened(text, 200);
}

// A member of the element as text: a string as it is, the start of another value as it
// stands, "-" when missing or null.
std::string Member(const JsonObjectMembers& element, std::string_view name) {
    const JsonObjectMembers::Member* m = element.find(name);
    if (m == nullptr || m->kind == JsonEventReader::Kind::Null)
        return "-";
    return m->kind == JsonEventReader::Kind::String ? m->text : Start(m->text);
}

// What the element is, as far as it can be read; read without recursion, as the file is.
std::string Describe(const QuarantineFile::Line& l) {
    const std::optional<JsonObjectMembers> d = JsonObjectMembers::Read(l.element);
    if (!d)
        return l.where + " " + Start(l.element);
    if (l.where.starts_with("mitzeiten"))
        return "Mitarbeiterstart MINUMM " + Member(*d, "MINUMM") + ", LASTTS " +
               Member(*d, "LASTTS");
    return "MINUMM " + Member(*d, "MINUMM") + ", " + Member(*d, "ANFANG") + " bis " +
           Member(*d, "ENDE") + ", TANUMM " + Member(*d, "TANUMM") + ", BEMERKUNG \"" +
           Member(*d, "BEMERKUNG") + "\"";
}

// What to do about the element of a readable line: the run's own rule
// (QuarantineFile::Line::triedAgainBy) says whether a download tries it again.
std::string Todo(const QuarantineFile::Line& l, std::int32_t firmenId) {
    if (l.triedAgainBy(firmenId))
        return "jeder Abruf versucht es erneut; die Ursache beheben oder die Zeit von Hand "
               "erfassen und die Zeile löschen";
    if (!l.retry)
        return "ersetzte Werte, werden nicht erneut versucht; entscheiden, welche Zeit gilt, "
               "gegebenenfalls von Hand erfassen, dann die Zeile löschen";
    return (l.firmId == 0 ? std::string("Zeile ohne Firmennummer")
                          : "Zeile der Firma " + std::to_string(l.firmId) + ", nicht " +
                                std::to_string(firmenId)) +
           ": wird nicht erneut versucht; die Zeit von Hand erfassen und die Zeile löschen";
}

}  // namespace

WaitingList::WaitingList(std::int32_t firmenId, LineSink writeLine, std::string firmenIni)
    : firmenId_(firmenId), writeLine_(std::move(writeLine)), firmenIni_(std::move(firmenIni)) {}

void WaitingList::Write(std::int32_t firmenIniNummer) {
    // A file that cannot be read keeps the records in ZEITDAT from being listed no more than
    // the other way round.
    std::exception_ptr fileError;
    try {
        WriteQuarantine();
    } catch (const std::exception&) {
        fileError = std::current_exception();
    }
    WriteRefusals(firmenIniNummer);
    if (fileError)
        std::rethrow_exception(fileError);
}

void WaitingList::WriteQuarantine() {
    const std::string path = Quarantine::File(firmenId_);
    const std::vector<QuarantineFile::Line> lines = QuarantineFile::Read(path);
    writeLine_("Quarantäne " + path + ": " + std::to_string(lines.size()) +
               (lines.size() == 1 ? " Element wartet" : " Elemente warten"));
    for (const QuarantineFile::Line& l : lines) {
        if (!l.readable) {
            writeLine_("  unlesbare Zeile (von Hand prüfen und aus der Datei löschen): " +
                       Start(l.text));
            continue;
        }
        writeLine_("  " + Describe(l) + ": " + l.reason + " (beiseite seit " + l.time + "; " +
                   Todo(l, firmenId_) + ")");
    }
}

void WaitingList::WriteRefusals(std::int32_t firmenIniNummer) {
    TLocalIni ini = firmenIni_.empty() ? TLocalIni() : TLocalIni::Chosen(firmenIni_);
    ini.ReadConnectionInfo(firmenIniNummer);
    // As a run checks it: a missing file or section is named, not met as a connect that fails.
    ini.CheckConnectionInfo();
    fb::Connection connection;
    ini.SetConnectionProps(connection);
    // An embedded database is read in a private copy, as -check reads it: an engine that
    // opened the file in place would keep a run started meanwhile out of it, and it would
    // write into the file it only reads. A file the account cannot reach is not copied: the
    // engine then says why, as it says to a run.
    std::optional<ScratchDatabase> copy;
    if (connection.engine() == fb::Engine::Embedded &&
        FindReadWriteObstacle(ini.DataBase).kind == ReadWriteObstacle::Kind::None) {
        copy.emplace(ini.DataBase);
        connection.setDatabase(copy->path());
    }
    ConnectWithHint(connection);
    const fb::Connection::Scope connected(connection);
    fb::Query query(connection,
                    "select MINUMM, DATUM, ANFANG, ENDE, TANUMM, ANUMM, OFNUMM, BEMERKUNG, "
                    "KENNZEICHEN, FEHLER from ZEITDAT where FEHLER starting with 'ZEIT(' "
                    "order by DATUM, MINUMM, ANFANG");
    std::vector<std::pair<TZeitDatSatz, std::string>> marked;
    for (query.open(); !query.eof(); query.next())
        marked.emplace_back(ZeitDatSatzOf(query), query.field("FEHLER").asString());
    query.close();
    // The mark keeps only the code; booked again, the record says why.
    std::optional<RefusalRetry> retry;
    if (!marked.empty())
        retry.emplace(connection);
    std::vector<std::string> rows;
    for (const auto& [satz, fehler] : marked) {
        const std::optional<RefusalMark> mark = RefusalMark::Parse(fehler);
        rows.push_back("  " + Refusal::Record(satz) + ": " + fehler +
                       (mark ? " - " + std::string(mark->Meaning()) + retry->Why(satz, *mark)
                             : std::string()));
    }
    writeLine_(
        "abgewiesene Sätze in ZEITDAT: " + std::to_string(rows.size()) +
        (rows.empty() ? "" : " (Ursache beheben, dann FEHLER leeren oder den Satz löschen)"));
    for (const std::string& row : rows)
        writeLine_(row);
}

}  // namespace zs
