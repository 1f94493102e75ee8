#include "sync/download/ZeitDatWriter.h"

#include <optional>
#include <string>
#include <string_view>

#include "booking/RefusalMark.h"
#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbTransaction.h"
#include "platform/run/Errors.h"
#include "platform/run/StopSignal.h"
#include "platform/text/DateTime.h"
#include "platform/text/JsonString.h"
#include "platform/text/Locale.h"
#include "sync/download/Quarantine.h"
#include "sync/download/WrittenKeys.h"

namespace zs {
namespace {

// A database refusal names the record it concerns and keeps its own type.
[[noreturn]] void RethrowFor(const std::string& record) {
    try {
        throw;
    } catch (const EFirebirdError& e) {
        throw EFirebirdError(record + ": " + e.what(), e.sqlCode(), e.gdsCode(), e.fault());
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(record + ": " + e.what(), e.typeName());
    }
}

// A taken key that no committed row holds is held by another user's write that is not
// committed yet: the next run may store the record.
[[noreturn]] void ThrowKeyHeldElsewhere(const std::string& record, const EFirebirdError& e) {
    throw EFirebirdError(record + ": " + e.what() +
                             " (der Schlüssel ist von einem noch nicht gespeicherten Schreiben "
                             "eines anderen Benutzers belegt)",
                         e.sqlCode(), e.gdsCode(), DatabaseFault::Transient);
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

// The columns of a ZEITDAT row other than its remark.
void SetRow(fb::Query& q, const TimeRecord& r, const DaySpan& d) {
    q.setString("MINUMM", r.MINUMM);
    q.setDateTime("DATUM", d.DATUM);
    q.setFloat("ANFANG", d.ANFANG);
    q.setFloat("ENDE", d.ENDE);
    q.setString("TANUMM", r.TANUMM);
    SetText(q, "ANUMM", r.ANUMM);
    SetText(q, "OFNUMM", r.OFNUMM);
    SetText(q, "KENNZEICHEN", r.KENNZEICHEN);
}

std::string Name(const TimeRecord& r) {
    return "Zeitensatz " + r.where + " (MINUMM " + r.MINUMM + ", " +
           locale::FormatDateTime(r.ANFANG) + " bis " + locale::FormatDateTime(r.ENDE) + ")";
}

std::string Name(const StartState& s) {
    return "Mitarbeiterstart " + s.where + " (MINUMM " + s.MINUMM + ")";
}

// The row a day piece is written to, as the database finds it again.
std::string RowName(const DaySpan& d) {
    return "DATUM " + locale::FormatShortDate(d.DATUM) + ", ANFANG " + locale::FloatToStr(d.ANFANG);
}

std::string OrDash(const fb::Field& f) {
    return f.isNull() ? "-" : f.asString();
}

}  // namespace

ZeitDatWriter::ZeitDatWriter(fb::Connection& connection)
    : connection_(connection),
      batch_(connection),
      qryInsZeitDat(connection,
                    ZeitDatBatch::UpsertSql({":MINUMM", ":DATUM", ":ANFANG", ":ENDE", ":TANUMM",
                                             ":ANUMM", ":OFNUMM", ":BEMERKUNG", ":KENNZEICHEN"})),
      qryMarkZeitDat(connection,
                     "UPDATE ZEITDAT SET FEHLER = :FEHLER\r\n"
                     "WHERE MINUMM = :MINUMM AND DATUM = :DATUM AND ANFANG = :ANFANG AND "
                     "ENDE = :ENDE\r\n"
                     "AND TANUMM IS NOT DISTINCT FROM :TANUMM AND ANUMM IS NOT DISTINCT FROM "
                     ":ANUMM\r\n"
                     "AND OFNUMM IS NOT DISTINCT FROM :OFNUMM AND KENNZEICHEN IS NOT DISTINCT "
                     "FROM :KENNZEICHEN"),
      qryZeitDatRow(connection,
                    "SELECT COUNT(*) FROM ZEITDAT\r\n"
                    "WHERE MINUMM = :MINUMM AND DATUM = :DATUM AND ANFANG = :ANFANG"),
      qryGetMiTS(connection,
                 "Select MIZTLASTTS\r\n"
                 "from MITARBEI\r\n"
                 "where MINUMM=:MINUMM\r\n"),
      qryUpdMitarbei(connection,
                     "UPDATE MITARBEI\r\n"
                     "SET MIARBSTART=:ARBSTART, MITATSTART=:TATSTART, "
                     "MIZTLASTTS=current_timestamp\r\n"
                     "WHERE MINUMM=:MINUMM\r\n") {}

void ZeitDatWriter::BindRow(fb::Query& q, const TimeRecord& r, const DaySpan& d) {
    SetRow(q, r, d);
}

void ZeitDatWriter::RequireUnitOfWork() const {
    if (!connection_.inTransaction())
        throw EDatabaseError("The download is written only inside one unit of work");
}

TimeRecordsWritten ZeitDatWriter::WriteTimeRecords(const RecordList<TimeRecord>& zeiten,
                                                   std::string_view reply, Quarantine& quarantine) {
    WrittenKeys keys;
    return WriteTimeRecords(zeiten, reply, quarantine, keys);
}

TimeRecordsWritten ZeitDatWriter::WriteTimeRecords(const RecordList<TimeRecord>& zeiten,
                                                   std::string_view reply, Quarantine& quarantine,
                                                   WrittenKeys& keys) {
    RequireUnitOfWork();
    TimeRecordsWritten written;
    Results out{reply, quarantine, keys, written};
    // Left over from a write that failed: those records belong to a unit of work undone.
    (void)batch_.Take();
    // A worker who switches activity within the first minute leaves a record that spans no time
    // once rounded, with the key of the next one: the record that carries the time is stored
    // first, and the empty one meets it, instead of the other way round.
    for (const bool emptySpans : {false, true})
        for (const TimeRecord& r : zeiten)
            if (SpansNoTime(r) == emptySpans)
                WriteTimeRecord(r, out);
    Flush(out);
    return written;
}

bool ZeitDatWriter::SpansNoTime(const TimeRecord& r) {
    if (!DownloadReply::SplitRefusal(r).empty())
        return false;
    const std::vector<DaySpan> pieces = DownloadReply::DaySpans(r);
    return pieces.size() == 1 && pieces.front().ANFANG == pieces.front().ENDE;
}

// Only a record that is written as it stands waits in the batch: one the split refuses, one
// that meets a row of this download (in the batch or written before) and one with long texts
// go alone, after the records before them, so that everything happens in record order.
void ZeitDatWriter::WriteTimeRecord(const TimeRecord& r, Results& out) {
    StopSignal::ThrowIfReceived();
    if (DownloadReply::SplitRefusal(r).empty()) {
        std::vector<DaySpan> pieces = DownloadReply::DaySpans(r);
        if (ZeitDatBatch::Takes(r, pieces) && !batch_.Meets(r, pieces) &&
            !out.keys.Meets(r, pieces)) {
            if (!batch_.Fits(r, pieces))
                Flush(out);
            batch_.Add(r, std::move(pieces));
            return;
        }
    }
    Flush(out);
    WriteAlone(r, out);
}

void ZeitDatWriter::Flush(Results& out) {
    const std::vector<ZeitDatBatch::Entry> entries = batch_.Take();
    if (entries.empty())
        return;
    std::vector<std::vector<ReplacedValues>> replaced(entries.size());
    bool refused = false;
    try {
        fb::Transaction savepoint(connection_);
        batch_.Write(entries, [&](std::size_t entry, std::size_t piece, const fb::Query& q) {
            const ZeitDatBatch::Entry& e = entries[entry];
            const DaySpan& d = e.pieces[piece];
            const std::size_t first = ZeitDatBatch::kFirstOldColumn;
            if (std::string old = ReplacedRow(q, first, e.record, d); !old.empty())
                replaced[entry].push_back({std::move(old), ReplacedElement(q, first, d)});
        });
        savepoint.commit();
    } catch (const EDatabaseError& e) {
        // The savepoint is undone. With the unit of work gone there is nothing to write into,
        // and after a fault that ends the run no statement can succeed.
        const auto* fault = dynamic_cast<const EFirebirdError*>(&e);
        if (!connection_.inTransaction() || (fault && fault->endsRun())) {
            const TimeRecord& first = entries.front().record;
            RethrowFor(first.where + " (MINUMM " + first.MINUMM + ")");
        }
        refused = true;
    }
    if (refused) {
        // One by one, the record the database refuses is found and kept aside, and a fault
        // that is not a record's own is named with the record that meets it.
        for (const ZeitDatBatch::Entry& e : entries)
            WriteAlone(e.record, out);
        return;
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
        Stored(entries[i].record, entries[i].pieces, {}, replaced[i], out);
}

void ZeitDatWriter::WriteAlone(const TimeRecord& r, Results& out) {
    const std::string why = DownloadReply::SplitRefusal(r);
    const bool refused = !why.empty();
    const std::vector<DaySpan> pieces = DownloadReply::DaySpans(r);
    // Delivered twice in identical form: one row, counted once.
    if (out.keys.Holds(r, pieces, refused))
        return;
    std::optional<std::string> setAside;
    std::vector<ReplacedValues> replaced;
    if (const auto other = out.keys.Find(r, pieces, refused))
        setAside = "gleicher Mitarbeiter, Tag und Anfang (" + RowName(other->piece) + ") wie " +
                   other->where + ", aber andere Werte: die ZEITDAT-Zeile von " + other->where +
                   " würde überschrieben";
    else
        setAside = WriteRows(r, pieces, refused, replaced);
    if (setAside) {
        out.quarantine.Add(r.where,
                           DownloadReply::Element(out.reply, r.elementOffset, r.elementLength),
                           *setAside);
        out.written.setAside.push_back({r.where, Name(r) + ": " + *setAside});
        return;
    }
    Stored(r, pieces, why, replaced, out);
}

void ZeitDatWriter::Stored(const TimeRecord& r, const std::vector<DaySpan>& pieces,
                           const std::string& why, std::vector<ReplacedValues>& replaced,
                           Results& out) {
    // What a row held before is kept aside for a person, since the replacement may have
    // turned hours into minutes.
    for (ReplacedValues& old : replaced) {
        out.quarantine.KeepReplaced(r.where, old.element,
                                    "durch eine spätere Lieferung ersetzt (" + Name(r) + ")");
        out.written.replaced.push_back(std::move(old.text));
    }
    const bool refused = !why.empty();
    out.keys.Remember(r, pieces, refused);
    if (refused)
        out.written.refusals.push_back(Name(r) + ": " + why + ", nicht aufgeteilt und mit " +
                                       RefusalMark(TBuchungsergebnis::Fehler).Text() + " behalten");
    else
        ++out.written.imported;
}

StartStatesWritten ZeitDatWriter::WriteStartStates(const RecordList<StartState>& mitzeiten,
                                                   std::string_view reply, Quarantine& quarantine) {
    RequireUnitOfWork();
    StartStatesWritten written;
    for (const StartState& s : mitzeiten) {
        StopSignal::ThrowIfReceived();
        try {
            if (ApplyStartState(s))
                ++written.applied;
        } catch (const EFirebirdError& e) {
            // MITARBEI's only key is the employee number, which an update does not take.
            if (e.retryable())
                RethrowFor(s.where + " (MINUMM " + s.MINUMM + ")");
            const std::string reason = std::string("von der Datenbank abgewiesen: ") + e.what();
            quarantine.Add(s.where, DownloadReply::Element(reply, s.elementOffset, s.elementLength),
                           reason);
            written.setAside.push_back({s.where, Name(s) + ": " + reason});
        } catch (const EDatabaseError&) {
            RethrowFor(s.where + " (MINUMM " + s.MINUMM + ")");
        }
    }
    return written;
}

std::optional<std::string> ZeitDatWriter::WriteRows(const TimeRecord& r,
                                                    const std::vector<DaySpan>& pieces,
                                                    bool refused,
                                                    std::vector<ReplacedValues>& replaced) {
    // A record of several statements writes them under a savepoint, so that a refusal of any
    // leaves none of them; a single statement is undone by the database itself when it fails.
    std::optional<fb::Transaction> savepoint;
    if (pieces.size() > 1 || refused)
        savepoint.emplace(connection_);
    std::vector<ReplacedValues> replacedHere;
    const DaySpan* current = nullptr;
    try {
        for (const DaySpan& d : pieces) {
            current = &d;
            SetRow(qryInsZeitDat, r, d);
            qryInsZeitDat.setString("BEMERKUNG", r.BEMERKUNG);
            qryInsZeitDat.execute();
            if (std::string old = ReplacedRow(qryInsZeitDat, 0, r, d); !old.empty())
                replacedHere.push_back({std::move(old), ReplacedElement(qryInsZeitDat, 0, d)});
            if (refused) {
                SetRow(qryMarkZeitDat, r, d);
                qryMarkZeitDat.setString("FEHLER", RefusalMark(TBuchungsergebnis::Fehler).Text());
                qryMarkZeitDat.execute();
            }
        }
        if (savepoint)
            savepoint->commit();
    } catch (const EFirebirdError& e) {
        if (savepoint)
            savepoint->rollback();
        const std::string where = r.where + " (MINUMM " + r.MINUMM + ", " +
                                  (current ? RowName(*current) : std::string()) + ")";
        if (e.fault() == DatabaseFault::DuplicateKey && current && !ZeitDatRowExists(r, *current))
            ThrowKeyHeldElsewhere(where, e);
        if (e.retryable())
            RethrowFor(where);
        return "von der Datenbank abgewiesen (" + (current ? RowName(*current) : std::string()) +
               "): " + e.what();
    } catch (const EDatabaseError&) {
        RethrowFor(r.where + " (MINUMM " + r.MINUMM + ")");
    }
    for (ReplacedValues& old : replacedHere)
        replaced.push_back(std::move(old));
    return std::nullopt;
}

// The replaced row in the form of a reply's element, so that a person reads it like any other
// element kept aside; FEHLER is the mark the row waited with.
std::string ZeitDatWriter::ReplacedElement(const fb::Query& q, std::size_t first,
                                           const DaySpan& d) {
    const auto old = [&](std::size_t i) { return q.field(first + i); };
    const auto at = [&](double hours) {
        return JsonString(IsoDateTime(DecodeDateTime(d.DATUM + hours / 24.0)));
    };
    const auto text = [&](std::size_t i) {
        return old(i).isNull() ? std::string("null") : JsonString(old(i).asString());
    };
    return "{\"ANFANG\":" + at(d.ANFANG) + ",\"ENDE\":" + at(old(1).asFloat()) +
           ",\"MINUMM\":" + text(0) + ",\"TANUMM\":" + text(2) + ",\"OFNUMM\":" + text(4) +
           ",\"ANUMM\":" + text(3) + ",\"BEMERKUNG\":" + text(9) + ",\"KENNZEICHEN\":" + text(5) +
           ",\"FEHLER\":" + text(6) + "}";
}

std::string ZeitDatWriter::ReplacedRow(const fb::Query& q, std::size_t first, const TimeRecord& r,
                                       const DaySpan& d) {
    const auto old = [&](std::size_t i) { return q.field(first + i); };
    // No old row (an insert), or one that held the same values.
    if (old(0).isNull() || old(8).asInteger() == 0)
        return {};
    std::string text =
        Name(r) + " ersetzt die ZEITDAT-Zeile " + RowName(d) +
        " eines früheren Abrufs: sie hielt ENDE " + locale::FloatToStr(old(1).asFloat()) +
        ", TANUMM " + OrDash(old(2)) + ", ANUMM " + OrDash(old(3)) + ", OFNUMM " + OrDash(old(4)) +
        ", KENNZEICHEN " + OrDash(old(5)) + ", BEMERKUNG \"" + old(7).asString() + "\"";
    // The download never writes FEHLER: a row that waited with a mark keeps it.
    if (!old(6).isNull())
        text += "; ihre Fehlermarke " + old(6).asString() + " bleibt";
    return text;
}

bool ZeitDatWriter::ZeitDatRowExists(const TimeRecord& r, const DaySpan& d) {
    qryZeitDatRow.setString("MINUMM", r.MINUMM);
    qryZeitDatRow.setDateTime("DATUM", d.DATUM);
    qryZeitDatRow.setFloat("ANFANG", d.ANFANG);
    qryZeitDatRow.open();
    const bool exists = qryZeitDatRow.field(std::size_t{0}).asInteger() > 0;
    qryZeitDatRow.close();
    return exists;
}

// True when the update ran (also when it matched no employee).
bool ZeitDatWriter::ApplyStartState(const StartState& s) {
    if (!s.LASTTS)
        return false;
    qryGetMiTS.setString("MINUMM", s.MINUMM);
    qryGetMiTS.open();
    // No row or a NULL stamp counts as the zero point, so such an employee is updated.
    TDateTime stored = 0;
    if (!qryGetMiTS.eof() && !qryGetMiTS.field(std::size_t{0}).isNull())
        stored = qryGetMiTS.field(std::size_t{0}).asDateTime();
    qryGetMiTS.close();
    if (static_cast<long double>(stored) >= static_cast<long double>(*s.LASTTS) - kOneMinute)
        return false;
    qryUpdMitarbei.setString("MINUMM", s.MINUMM);
    SetDateTime(qryUpdMitarbei, "ARBSTART", s.MIARBSTART);
    SetDateTime(qryUpdMitarbei, "TATSTART", s.MITATSTART);
    qryUpdMitarbei.execute();
    return true;
}

}  // namespace zs
