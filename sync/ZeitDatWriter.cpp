/*
 * Writes a download into ZEITDAT and MITARBEI through four statements that each writer prepares on
 * its connection. Time records are split into day spans, with one upserted row per span; rows of a
 * record the split refuses are marked ZEIT(5) right after being written. A start state is applied
 * only when its stamp is more than a minute newer than the stored one. Both writes first require
 * an open transaction, and database errors are rethrown with the record's location in front.
 */
#include "sync/ZeitDatWriter.h"

#include <optional>
#include <string>
#include <string_view>

#include "platform/Errors.h"
#include "platform/Locale.h"
#include "platform/StopSignal.h"
#include "platform/firebird/FbConnection.h"

namespace zs {
namespace {

// A database refusal names the record it concerns and keeps its own type.
[[noreturn]] void RethrowFor(const std::string& record) {
    try {
        // throw; rethrows the exception being handled, so this may be called only from within a
        // catch block. EFirebirdError is caught first, so it keeps its SQL code, GDS code and
        // fault.
        throw;
    } catch (const EFirebirdError& e) {
        throw EFirebirdError(record + ": " + e.what(), e.sqlCode(), e.gdsCode(), e.fault());
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(record + ": " + e.what(), e.typeName());
    }
}

void SetText(fb::Query& q, std::string_view param, const std::optional<std::string>& v) {
    // An absent value becomes SQL NULL, not an empty string.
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
    // Day, start and end come from the span, not from the record, so each day of a multi-day
    // record gets its own row.
    q.setDateTime("DATUM", d.day);
    q.setFloat("ANFANG", d.anfang);
    q.setFloat("ENDE", d.ende);
    q.setString("TANUMM", r.TANUMM);
    SetText(q, "ANUMM", r.ANUMM);
    SetText(q, "OFNUMM", r.OFNUMM);
    SetText(q, "KENNZEICHEN", r.KENNZEICHEN);
}

}  // namespace

ZeitDatWriter::ZeitDatWriter(fb::Connection& connection)
    : connection_(connection),
      qryInsZeitDat(connection,
                    "UPDATE OR INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, ANUMM, "
                    "OFNUMM, BEMERKUNG, KENNZEICHEN)\r\n"
                    "VALUES (:MINUMM, :DATUM, :ANFANG, :ENDE, :TANUMM, :ANUMM, :OFNUMM, "
                    ":BEMERKUNG, :KENNZEICHEN);"),
      qryMarkZeitDat(connection,
                     "UPDATE ZEITDAT SET FEHLER = 'ZEIT(5)'\r\n"
                     "WHERE MINUMM = :MINUMM AND DATUM = :DATUM AND ANFANG = :ANFANG AND "
                     "ENDE = :ENDE\r\n"
                     "AND TANUMM IS NOT DISTINCT FROM :TANUMM AND ANUMM IS NOT DISTINCT FROM "
                     ":ANUMM\r\n"
                     "AND OFNUMM IS NOT DISTINCT FROM :OFNUMM AND KENNZEICHEN IS NOT DISTINCT "
                     "FROM :KENNZEICHEN"),
      qryGetMiTS(connection,
                 "Select MIZTLASTTS\r\n"
                 "from MITARBEI\r\n"
                 "where MINUMM=:MINUMM\r\n"),
      qryUpdMitarbei(connection,
                     "UPDATE MITARBEI\r\n"
                     "SET MIARBSTART=:ARBSTART, MITATSTART=:TATSTART, "
                     "MIZTLASTTS=current_timestamp\r\n"
                     "WHERE MINUMM=:MINUMM\r\n") {}

void ZeitDatWriter::RequireUnitOfWork() const {
    if (!connection_.inTransaction())
        throw EDatabaseError("The download is written only inside one unit of work");
}

std::vector<std::string> ZeitDatWriter::WriteTimeRecords(const RecordList<TimeRecord>& zeiten) {
    RequireUnitOfWork();
    std::vector<std::string> refusals;
    for (const TimeRecord& r : zeiten) {
        StopSignal::ThrowIfReceived();
        const std::string why = DownloadReply::SplitRefusal(r);
        // A refused record is still written, as a row that carries the mark, rather than dropped.
        WriteTimeRecord(r, !why.empty());
        if (!why.empty())
            refusals.push_back("Zeitensatz " + r.where + " (MINUMM " + r.MINUMM + ", " +
                               locale::FormatDateTime(r.ANFANG) + " bis " +
                               locale::FormatDateTime(r.ENDE) + "): " + why +
                               ", nicht aufgeteilt und mit ZEIT(5) behalten");
    }
    return refusals;
}

std::size_t ZeitDatWriter::WriteStartStates(const RecordList<StartState>& mitzeiten) {
    RequireUnitOfWork();
    std::size_t updated = 0;
    for (const StartState& s : mitzeiten) {
        StopSignal::ThrowIfReceived();
        if (ApplyStartState(s))
            ++updated;
    }
    return updated;
}

void ZeitDatWriter::WriteTimeRecord(const TimeRecord& r, bool refused) {
    for (const DaySpan& d : DownloadReply::DaySpans(r)) {
        try {
            SetRow(qryInsZeitDat, r, d);
            // The remark is set apart from SetRow because the mark statement has no such
            // parameter.
            qryInsZeitDat.setString("BEMERKUNG", r.BEMERKUNG);
            qryInsZeitDat.execute();
            if (refused) {
                SetRow(qryMarkZeitDat, r, d);
                // Runs in the same transaction as the insert, so the row and its mark are
                // committed or lost together.
                qryMarkZeitDat.execute();
            }
        } catch (const EDatabaseError&) {
            RethrowFor(r.where + " (MINUMM " + r.MINUMM + ", DATUM " +
                       locale::FormatShortDate(d.day) + ")");
        }
    }
}

// True when the update ran (also when it matched no employee).
bool ZeitDatWriter::ApplyStartState(const StartState& s) {
    // A state without a time stamp is never applied.
    if (!s.lastts)
        return false;
    try {
        qryGetMiTS.setString("MINUMM", s.minumm);
        qryGetMiTS.open();
        // No row or a NULL stamp counts as the zero point, so such an employee is updated.
        TDateTime stored = 0;
        // Field 0 is MIZTLASTTS, the only selected column.
        if (!qryGetMiTS.eof() && !qryGetMiTS.field(std::size_t{0}).isNull())
            stored = qryGetMiTS.field(std::size_t{0}).asDateTime();
        qryGetMiTS.close();
        // With a stored 10:00:00 and a delivered 10:00:30, the stored stamp is at least the
        // delivered one minus a minute, so nothing is written. A delivered 10:02 passes the test.
        if (static_cast<long double>(stored) >= static_cast<long double>(*s.lastts) - kOneMinute)
            return false;
        qryUpdMitarbei.setString("MINUMM", s.minumm);
        SetDateTime(qryUpdMitarbei, "ARBSTART", s.arbStart);
        SetDateTime(qryUpdMitarbei, "TATSTART", s.tatStart);
        // MIZTLASTTS becomes the server's current_timestamp, not the delivered lastts.
        qryUpdMitarbei.execute();
        return true;
    } catch (const EDatabaseError&) {
        RethrowFor(s.where + " (MINUMM " + s.minumm + ")");
    }
}

}  // namespace zs
