/*
 * Gives the elements waiting in a firm's quarantine file another try by joining them into one
 * reply that DownloadReply reads and ZeitDatWriter writes like a delivered one. `Load` reads the
 * file. `SkipDelivered` and `Settle` turn identities the current reply delivers again into
 * `delivered_` and then `gone_`. `Store` writes the rest and fills `gone_` and `reasons_`, and
 * `Finish` rewrites the file from them after the commit. These sets carry state between the calls,
 * so `SkipDelivered` must come before `Store`, and `Finish` after the commit.
 */
#include "sync/download/QuarantineRestore.h"

#include <filesystem>

#include "platform/firebird/FbConnection.h"
#include "platform/run/Errors.h"
#include "sync/download/DownloadReply.h"
#include "sync/download/Quarantine.h"
#include "sync/download/WrittenKeys.h"

namespace zs {
namespace {

// The index in "zeiten[3]" or "mitzeiten[3]".
std::size_t IndexOf(const std::string& where) {
    // Reads the decimal digits between the brackets: "mitzeiten[12]" gives 1, then 12.
    std::size_t n = 0;
    for (std::size_t i = where.find('[') + 1; i < where.size() && where[i] != ']'; ++i)
        n = n * 10 + static_cast<std::size_t>(where[i] - '0');
    return n;
}

bool IsStartState(const QuarantineFile::Line& l) {
    // Only the prefix decides: a line whose where begins with "mitzeiten" joins the start states'
    // array, any other the time records'.
    return l.where.starts_with("mitzeiten");
}

}  // namespace

// IS NOT DISTINCT FROM lets a null in the row match a null in the record, so a record without
// TANUMM, ANUMM, OFNUMM, KENNZEICHEN or BEMERKUNG can still be found stored.
QuarantineRestore::QuarantineRestore(fb::Connection& connection, std::int32_t firmenId)
    : connection_(connection),
      firmenId_(firmenId),
      qryStored(connection,
                "SELECT COUNT(*) FROM ZEITDAT\r\n"
                "WHERE MINUMM = :MINUMM AND DATUM = :DATUM AND ANFANG = :ANFANG AND "
                "ENDE = :ENDE\r\n"
                "AND TANUMM IS NOT DISTINCT FROM :TANUMM AND ANUMM IS NOT DISTINCT FROM "
                ":ANUMM\r\n"
                "AND OFNUMM IS NOT DISTINCT FROM :OFNUMM AND KENNZEICHEN IS NOT DISTINCT "
                "FROM :KENNZEICHEN\r\n"
                "AND CAST(BEMERKUNG AS VARCHAR(8000)) IS NOT DISTINCT FROM "
                "CAST(:BEMERKUNG AS VARCHAR(8000))") {}

void QuarantineRestore::Load() {
    path_ = Quarantine::File(firmenId_);
    // Under the run lock: no other run of the database rewrites the file meanwhile.
    QuarantineFile::RemoveLeftovers(path_);
    lines_ = QuarantineFile::Read(path_);
}

std::size_t QuarantineRestore::Retried() const {
    std::size_t n = 0;
    for (const QuarantineFile::Line& l : lines_)
        n += l.triedAgainBy(firmenId_);
    return n;
}

RestoreResult QuarantineRestore::Store(ZeitDatWriter& writer, WrittenKeys& keys,
                                       Quarantine& quarantine) {
    RestoreResult result;
    // The waiting elements as one reply, read and written as the download reads and writes
    // one; `tried` gives the line of each element of either array.
    std::string zeiten;
    std::string mitzeiten;
    std::vector<const QuarantineFile::Line*> triedZeiten;
    std::vector<const QuarantineFile::Line*> triedMitzeiten;
    for (const QuarantineFile::Line& l : lines_) {
        // An element already gone, or delivered again by the current reply, is left to that reply
        // and not written a second time.
        if (!l.triedAgainBy(firmenId_) || gone_.contains(l.id) || delivered_.contains(l.id))
            continue;
        std::string& list = IsStartState(l) ? mitzeiten : zeiten;
        // Elements are joined in file order, so the n-th tried line of an array is the element
        // this reply names "zeiten[n]" or "mitzeiten[n]".
        list += (list.empty() ? "" : ",") + l.element;
        (IsStartState(l) ? triedMitzeiten : triedZeiten).push_back(&l);
    }
    // With nothing to try, the result stays all zero and no query runs.
    if (triedZeiten.empty() && triedMitzeiten.empty())
        return result;
    const std::string text = "{\"zeiten\":[" + zeiten + "],\"mitzeiten\":[" + mitzeiten + "]}";
    const DownloadReply data = DownloadReply::Read(text);

    // Maps a where of this built reply, not the file's own where, back to its line; at() throws
    // rather than read past the end.
    const auto lineOf = [&](const std::string& where) {
        const auto& tried = where.starts_with("mitzeiten") ? triedMitzeiten : triedZeiten;
        return tried.at(IndexOf(where));
    };
    Quarantine still(firmenId_);
    // An element the reader cannot parse stays waiting with this try's reason.
    for (const UnreadableElement& u : data.unreadable)
        still.Add(u.where, DownloadReply::Element(text, u.offset, u.length), u.reason);
    RecordList<TimeRecord> toWrite;
    for (const TimeRecord& r : data.zeiten) {
        // Such a record's id is in gone_ before the loop below, so gone_.insert fails there and it
        // is not counted twice.
        if (Stored(r)) {
            // Stored by a run that was stopped before it took the element off the file.
            gone_.insert(lineOf(r.where)->id);
            ++result.restored;
            result.messages.push_back("Element " + lineOf(r.where)->where + " vom " +
                                      lineOf(r.where)->time +
                                      " steht schon in ZEITDAT; aus der Quarantäne genommen");
            continue;
        }
        toWrite.push_back(r);
    }
    result.zeiten =
        writer.WriteTimeRecords(toWrite, text, still, keys, ZeitDatWriter::Source::Waiting);
    result.starts = writer.WriteStartStates(data.mitzeiten, text, still);

    std::set<const QuarantineFile::Line*> failed;
    // An entry with retry true came from a tried element: its line is failed, and its reason
    // replaces the file's in Finish.
    for (const Quarantine::Entry& e : still.entries()) {
        if (!e.retry) {
            // Values a restored element replaced: kept like those the reply's replace.
            quarantine.KeepReplaced(e.where, e.element, e.reason);
            continue;
        }
        const QuarantineFile::Line* l = lineOf(e.where);
        failed.insert(l);
        reasons_[l->id] = e.reason;
        result.messages.push_back("Element " + l->where + " vom " + l->time +
                                  " bleibt in Quarantäne: " + e.reason);
    }
    for (const TimeRecord& r : toWrite)
        if (const QuarantineFile::Line* l = lineOf(r.where); !failed.contains(l)) {
            result.stored.push_back(r);
            result.storedFrom.push_back("Quarantäne " + l->where + " vom " + l->time);
        }
    for (const auto& tried : {triedZeiten, triedMitzeiten})
        for (const QuarantineFile::Line* l : tried)
            if (!failed.contains(l) && gone_.insert(l->id).second) {
                ++result.restored;
                result.messages.push_back("Element " + l->where + " vom " + l->time +
                                          " aus der Quarantäne gespeichert");
            }
    // failed is a set, so a line kept aside for several reasons counts once.
    result.stillWaiting = failed.size();
    return result;
}

void QuarantineRestore::SkipDelivered(const DownloadReply& data, std::string_view reply) {
    std::set<std::string> waiting;
    for (const QuarantineFile::Line& l : lines_)
        if (l.readable && l.retry)
            waiting.insert(l.id);
    if (waiting.empty())
        return;
    const auto look = [&](std::size_t offset, std::size_t length) {
        if (std::string id =
                Quarantine::Identity(firmenId_, DownloadReply::Element(reply, offset, length));
            waiting.contains(id))
            delivered_.insert(std::move(id));
    };
    for (const TimeRecord& r : data.zeiten)
        look(r.elementOffset, r.elementLength);
    for (const StartState& s : data.mitzeiten)
        look(s.elementOffset, s.elementLength);
    for (const UnreadableElement& u : data.unreadable)
        look(u.offset, u.length);
}

void QuarantineRestore::Settle(const Quarantine& keptAside) {
    std::set<std::string> still;
    for (const Quarantine::Entry& e : keptAside.entries())
        still.insert(e.id);
    // An element delivered again and not kept aside again was stored by the reply, so its older
    // line leaves the file; one kept aside again keeps its line.
    for (const std::string& id : delivered_)
        if (!still.contains(id))
            gone_.insert(id);
}

std::size_t QuarantineRestore::Finish() {
    // Read again: the download appended what it kept aside since `Load`.
    const std::vector<QuarantineFile::Line> now = QuarantineFile::Read(path_);
    std::vector<QuarantineFile::Line> kept;
    std::set<std::string> seen;
    bool changed = false;
    for (const QuarantineFile::Line& l : now) {
        // Unreadable lines are never dropped; readable repeats are: for lines A, B, A with A not
        // gone, kept holds A, B.
        if (l.readable && (gone_.contains(l.id) || !seen.insert(l.id).second)) {
            changed = true;
            continue;
        }
        kept.push_back(l);
        if (!l.readable)
            continue;
        if (const auto reason = reasons_.find(l.id);
            reason != reasons_.end() && reason->second != l.reason) {
            const Quarantine::Entry entry{.id = l.id,
                                          .where = l.where,
                                          .reason = reason->second,
                                          .element = l.element,
                                          .retry = l.retry};
            std::string text = Quarantine::Line(l.firmId, entry, l.time);
            // Quarantine::Line ends with its line break, which Line.text holds without; Rewrite
            // adds it back.
            text.pop_back();
            kept.back().text = std::move(text);
            changed = true;
        }
    }
    // An unchanged file is not rewritten.
    if (changed)
        QuarantineFile::Rewrite(path_, kept);
    // The count includes unreadable lines.
    return kept.size();
}

bool QuarantineRestore::Stored(const TimeRecord& r) {
    // A record may give several day spans; it counts as stored only when each span has a matching
    // row, and a record with no span never does.
    const std::vector<DaySpan> pieces = DownloadReply::DaySpans(r);
    for (const DaySpan& d : pieces) {
        ZeitDatWriter::BindRow(qryStored, r, d);
        qryStored.setString("BEMERKUNG", r.BEMERKUNG);
        bool there = false;
        try {
            qryStored.open();
            there = qryStored.field(std::size_t{0}).asInteger() > 0;
            qryStored.close();
        } catch (const EFirebirdError& e) {
            // A value that does not fit its column (the reason the element waits) is in no
            // row; a fault of the surroundings ends the download.
            if (e.retryable())
                throw;
        }
        if (!there)
            return false;
    }
    return !pieces.empty();
}

std::size_t QuarantineRestore::Waiting(std::int32_t firmenId) {
    // Unreadable lines and lines naming another firm count too.
    return QuarantineFile::Read(Quarantine::File(firmenId)).size();
}

}  // namespace zs
