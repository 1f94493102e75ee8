#include "sync/download/ZeitDatWriter.h"

#include <algorithm>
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

// A taken key that no committed row holds is held by another user's write that is not
// committed yet: the next run may store the record.
[[noreturn]] void ThrowKeyHeldElsewhere(const std::string& record, const EFirebirdError& e) {
    throw EFirebirdError(record + ": " + e.what() +
                             " (der Schlüssel ist von einem noch nicht gespeicherten Schreiben "
                             "eines anderen Benutzers belegt)",
                         e.sqlCode(), e.gdsCode(), DatabaseFault::Transient);
}

// The columns of a ZEITDAT row other than its remark.
void SetRow(fb::Query& q, const TimeRecord& r, const DaySpan& d) {
    q.setString("MINUMM", r.MINUMM);
    q.setDateTime("DATUM", d.DATUM);
    q.setFloat("ANFANG", d.ANFANG);
    q.setFloat("ENDE", d.ENDE);
    q.setString("TANUMM", r.TANUMM);
    q.setValue("ANUMM", fb::Value::textOrNull(r.ANUMM));
    q.setValue("OFNUMM", fb::Value::textOrNull(r.OFNUMM));
    q.setValue("KENNZEICHEN", fb::Value::textOrNull(r.KENNZEICHEN));
}

std::string Name(const TimeRecord& r) {
    return "Zeitensatz " + r.where + " (MINUMM " + r.MINUMM + ", " +
           locale::FormatDateTime(r.ANFANG) + " bis " + locale::FormatDateTime(r.ENDE) + ")";
}

// The row a day piece is written to, as the database finds it again.
std::string RowName(const DaySpan& d) {
    return "DATUM " + locale::FormatShortDate(d.DATUM) + ", ANFANG " + locale::FloatToStr(d.ANFANG);
}

}  // namespace

ZeitDatWriter::ZeitDatWriter(fb::Connection& connection)
    : connection_(connection),
      batch_(connection),
      replacedRows_(connection),
      startStates_(connection),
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
                    "SELECT ENDE, TANUMM, FEHLER FROM ZEITDAT\r\n"
                    "WHERE MINUMM = :MINUMM AND DATUM = :DATUM AND ANFANG = :ANFANG") {}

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
                                                   WrittenKeys& keys, Source source) {
    RequireUnitOfWork();
    TimeRecordsWritten written;
    Results out{reply, quarantine, keys, written, source, std::nullopt};
    // Left over from a write that failed: those records belong to a unit of work undone.
    (void)batch_.Take();
    // A worker who switches activity within the first minute leaves a record that spans no time
    // once rounded, with the key of the next one: the record that carries the time is stored
    // first, and the empty one meets it, instead of the other way round. The list unpacks one
    // record at a time, so each is planned as the walk reaches it; the few empty ones are
    // planned again on a second walk.
    std::vector<bool> spansNoTime(zeiten.size(), false);
    std::size_t index = 0;
    for (const TimeRecord& r : zeiten) {
        Plan plan = PlanOf(r, source);
        spansNoTime[index++] = plan.spansNoTime;
        if (!plan.spansNoTime)
            WriteTimeRecord(std::move(plan), out);
    }
    if (std::find(spansNoTime.begin(), spansNoTime.end(), true) != spansNoTime.end()) {
        index = 0;
        for (const TimeRecord& r : zeiten)
            if (spansNoTime[index++])
                WriteTimeRecord(PlanOf(r, source), out);
    }
    Flush(out);
    if (source == Source::Delivery)
        RequireNoCommonRule(zeiten, out);
    return written;
}

ZeitDatWriter::Plan ZeitDatWriter::PlanOf(const TimeRecord& r, Source source) const {
    Plan plan{.record = &r,
              .pieces = DownloadReply::DaySpans(r),
              .refusal = DownloadReply::SplitRefusal(r),
              .spansNoTime = false,
              .batchable = false};
    plan.spansNoTime = plan.refusal.empty() && plan.pieces.size() == 1 &&
                       plan.pieces.front().ANFANG == plan.pieces.front().ENDE;
    plan.batchable = plan.refusal.empty() && source == Source::Delivery && !oneByOne_ &&
                     ZeitDatBatch::Takes(r, plan.pieces);
    return plan;
}

// Only a record that is written as it stands waits in the batch: one that meets a row of this
// download (in the batch or written before) goes alone, after the records before it, so that
// everything happens in record order.
void ZeitDatWriter::WriteTimeRecord(Plan plan, Results& out) {
    StopSignal::ThrowIfReceived();
    const TimeRecord& r = *plan.record;
    if (plan.batchable && !batch_.Meets(r, plan.pieces) && !out.keys.Meets(r, plan.pieces)) {
        if (!batch_.Fits(r, plan.pieces))
            Flush(out);
        batch_.Add(r, std::move(plan.pieces));
        return;
    }
    Flush(out);
    WriteAlone(plan, out);
}

void ZeitDatWriter::Flush(Results& out) {
    const std::vector<ZeitDatBatch::Entry> entries = batch_.Take();
    if (entries.empty())
        return;
    std::vector<std::vector<ReplacedRow>> replaced(entries.size());
    try {
        fb::Transaction savepoint(connection_);
        batch_.Write(entries, [&](std::size_t entry, std::size_t piece, const fb::Query& q) {
            const DaySpan& d = entries[entry].pieces[piece];
            if (auto old = ReplacedRows::Read(q, ZeitDatBatch::kFirstOldColumn, d))
                replaced[entry].push_back(std::move(*old));
        });
        savepoint.commit();
    } catch (const EDatabaseError& error) {
        // The savepoint is undone. With the unit of work gone there is nothing to write into,
        // and after a fault that ends the run no statement can succeed.
        const auto* fault = dynamic_cast<const EFirebirdError*>(&error);
        if (!connection_.inTransaction() || (fault && fault->endsRun())) {
            const TimeRecord& first = entries.front().record;
            RethrowNaming(first.where + " (MINUMM " + first.MINUMM + ")");
        }
        // One by one, the record the database refuses is found and kept aside, and a fault
        // that is not a record's own is named with the record that meets it.
        for (const ZeitDatBatch::Entry& e : entries)
            WriteAlone(PlanOf(e.record, Source::Delivery), out);
        return;
    }
    // Every row of the batch is this download's before any earlier row is looked after.
    for (const ZeitDatBatch::Entry& e : entries)
        out.keys.Remember(e.record, e.pieces, false);
    for (std::size_t i = 0; i < entries.size(); ++i)
        Stored({.record = &entries[i].record,
                .pieces = entries[i].pieces,
                .refusal = {},
                .spansNoTime = false,
                .batchable = true},
               replaced[i], out);
}

std::optional<std::string> ZeitDatWriter::Obstacle(const Plan& plan, const Results& out) {
    const TimeRecord& r = *plan.record;
    const bool marked = !plan.refusal.empty();
    if (const auto other = out.keys.Find(r, plan.pieces, marked))
        return "gleicher Mitarbeiter, Tag und Anfang (" + RowName(other->piece) + ") wie " +
               other->where + ", aber andere Werte: die ZEITDAT-Zeile von " + other->where +
               " würde überschrieben";
    if (out.source == Source::Waiting)
        for (const DaySpan& d : plan.pieces)
            if (const std::string row = RowAt(r, d); !row.empty())
                return "der Schlüssel ist belegt: die ZEITDAT-Zeile " + row +
                       " steht dort; das Element wartet, bis sie gebucht oder gelöscht ist";
    return std::nullopt;
}

void ZeitDatWriter::WriteAlone(const Plan& plan, Results& out) {
    const TimeRecord& r = *plan.record;
    // Delivered twice in identical form: one row, counted once.
    if (out.keys.Holds(r, plan.pieces, !plan.refusal.empty()))
        return;
    if (const auto obstacle = Obstacle(plan, out)) {
        KeepAside(r, *obstacle, out);
        return;
    }
    std::vector<ReplacedRow> replaced;
    std::string where;
    if (auto refused = WriteRows(plan, replaced, where)) {
        KeepAside(r, "von der Datenbank abgewiesen (" + where + "): " + refused->what(), out);
        out.written.setAside.back().rule = refused->what();
        if (!out.refused)
            out.refused = std::move(refused);
        return;
    }
    out.keys.Remember(r, plan.pieces, !plan.refusal.empty());
    Stored(plan, replaced, out);
}

void ZeitDatWriter::KeepAside(const TimeRecord& r, const std::string& why, Results& out) {
    out.quarantine.Add(r.where, DownloadReply::Element(out.reply, r.elementOffset, r.elementLength),
                       why);
    out.written.setAside.push_back({r.where, Name(r) + ": " + why, {}});
}

void ZeitDatWriter::Stored(const Plan& plan, std::vector<ReplacedRow>& replaced, Results& out) {
    const TimeRecord& r = *plan.record;
    const bool refused = !plan.refusal.empty();
    // The rows of the record's earlier form after its new end leave with it.
    std::vector<ReplacedRow> removed;
    if (!refused && !replaced.empty() && replaced.back().piece.DATUM == plan.pieces.back().DATUM)
        removed = replacedRows_.RemoveTail(replaced.back(), plan.pieces.back().ENDE, out.keys);
    // What a row held before is kept aside for a person, since the replacement may have
    // turned hours into minutes; what is booked of it already stays booked.
    const std::string by = "durch eine spätere Lieferung ersetzt (" + Name(r) + ")";
    for (const ReplacedRow& old : replaced) {
        out.quarantine.KeepReplaced(r.where, old.Element(), by);
        out.written.replaced.push_back(old.Text(Name(r)));
    }
    for (const ReplacedRow& old : removed) {
        out.quarantine.KeepReplaced(
            r.where, old.Element(),
            by + "; die spätere Lieferung endet früher, diese Zeile ist entfernt; was davon "
                 "schon gebucht ist, bleibt gebucht");
        out.written.replaced.push_back(old.Text(Name(r), true));
    }
    if (refused)
        out.written.refusals.push_back({Name(r), RefusalMark(TBuchungsergebnis::Fehler).Text(),
                                        plan.refusal + ", nicht aufgeteilt und mit " +
                                            RefusalMark(TBuchungsergebnis::Fehler).Text() +
                                            " behalten"});
    else
        ++out.written.imported;
}

// A rule that refuses every record of a delivery alike (a column the suite added without a
// default, a check, a trigger) is the database's make-up: setting them all aside would have
// the service forget them while nobody is told of a fault of the set-up.
void ZeitDatWriter::RequireNoCommonRule(const RecordList<TimeRecord>& zeiten, const Results& out) {
    const std::vector<SetAside>& aside = out.written.setAside;
    if (zeiten.size() < 2 || aside.size() != zeiten.size() || !out.refused)
        return;
    for (const SetAside& a : aside)
        if (a.rule.empty() || a.rule != aside.front().rule)
            return;
    EFirebirdError error("Die Datenbank weist jeden der " + std::to_string(zeiten.size()) +
                             " Zeitensätze des Abrufs mit derselben Regel ab: " +
                             aside.front().rule + "; nichts gespeichert, nichts in Quarantäne",
                         out.refused->sqlCode(), out.refused->gdsCode(), DatabaseFault::Setup);
    error.setHint(
        "eine Spalte von ZEITDAT ohne Vorgabewert, eine Prüfung oder ein Trigger verlangt, was "
        "kein Zeitensatz liefert; zeitsync -check zeigt es");
    throw error;
}

StartStatesWritten ZeitDatWriter::WriteStartStates(const RecordList<StartState>& mitzeiten,
                                                   std::string_view reply, Quarantine& quarantine) {
    RequireUnitOfWork();
    return startStates_.Write(mitzeiten, reply, quarantine);
}

std::optional<EFirebirdError> ZeitDatWriter::WriteRows(const Plan& plan,
                                                       std::vector<ReplacedRow>& replaced,
                                                       std::string& where) {
    const TimeRecord& r = *plan.record;
    const bool refused = !plan.refusal.empty();
    // A record of several statements writes them under a savepoint, so that a refusal of any
    // leaves none of them; a single statement is undone by the database itself when it fails.
    std::optional<fb::Transaction> savepoint;
    if (plan.pieces.size() > 1 || refused)
        savepoint.emplace(connection_);
    std::vector<ReplacedRow> replacedHere;
    const DaySpan* current = nullptr;
    try {
        for (const DaySpan& d : plan.pieces) {
            current = &d;
            SetRow(qryInsZeitDat, r, d);
            qryInsZeitDat.setString("BEMERKUNG", r.BEMERKUNG);
            qryInsZeitDat.execute();
            if (auto old = ReplacedRows::Read(qryInsZeitDat, 0, d))
                replacedHere.push_back(std::move(*old));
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
        where = current ? RowName(*current) : std::string();
        const std::string record = r.where + " (MINUMM " + r.MINUMM + ", " + where + ")";
        if (e.fault() == DatabaseFault::DuplicateKey && current && RowAt(r, *current).empty())
            ThrowKeyHeldElsewhere(record, e);
        if (e.retryable())
            RethrowNaming(record);
        return e;
    } catch (const EDatabaseError&) {
        RethrowNaming(r.where + " (MINUMM " + r.MINUMM + ")");
    }
    for (ReplacedRow& old : replacedHere)
        replaced.push_back(std::move(old));
    return std::nullopt;
}

std::string ZeitDatWriter::RowAt(const TimeRecord& r, const DaySpan& d) {
    qryZeitDatRow.setString("MINUMM", r.MINUMM);
    qryZeitDatRow.setDateTime("DATUM", d.DATUM);
    qryZeitDatRow.setFloat("ANFANG", d.ANFANG);
    try {
        qryZeitDatRow.open();
    } catch (const EFirebirdError& e) {
        // A value that does not fit its column is in no row; the write says so.
        if (e.retryable())
            throw;
        return {};
    }
    std::string row;
    if (!qryZeitDatRow.eof()) {
        const auto f = [&](std::size_t i) { return qryZeitDatRow.field(i); };
        row = "MINUMM " + r.MINUMM + ", " + RowName(d) + " (ENDE " +
              locale::FloatToStr(f(0).asFloat()) + ", TANUMM " +
              (f(1).isNull() ? "-" : f(1).asString()) +
              (f(2).isNull() ? std::string() : ", Fehlermarke " + f(2).asString()) + ")";
    }
    qryZeitDatRow.close();
    return row;
}

}  // namespace zs
