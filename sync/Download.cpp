/*
 * Writes a download into the database through three prepared queries on one connection: each time
 * record becomes one UPDATE OR INSERT per calendar day that DownloadReply::DaySpans gives, and
 * each start state updates MITARBEI only when it is newer than the stored stamp. Both loops check
 * the stop signal before every element and count into the shared RunCounts as they go, so a
 * stopped or failed run has counted what it wrote before. A database error is rethrown with the
 * element's name and key in front of its message.
 */
#include "sync/Download.h"

#include <optional>
#include <string>
#include <string_view>

#include "platform/Errors.h"
#include "platform/Locale.h"
#include "platform/StopSignal.h"

namespace zs {
namespace {

// A database refusal names the record it concerns and keeps its own type.
[[noreturn]] void RethrowFor(const std::string& record) {
    // Works only inside a catch handler, as the bare throw rethrows the exception being handled;
    // the Firebird error is matched first so that it keeps its sqlCode and gdsCode.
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

}  // namespace

Download::Download(fb::Connection& connection, RunCounts& counts)
    : qryInsZeitDat(connection,
                    "UPDATE OR INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE, TANUMM, ANUMM, "
                    "OFNUMM, BEMERKUNG, KENNZEICHEN)\r\n"
                    "VALUES (:MINUMM, :DATUM, :ANFANG, :ENDE, :TANUMM, :ANUMM, :OFNUMM, "
                    ":BEMERKUNG, :KENNZEICHEN);"),
      qryGetMiTS(connection,
                 "Select MIZTLASTTS\r\n"
                 "from MITARBEI\r\n"
                 "where MINUMM=:MINUMM\r\n"),
      qryUpdMitarbei(connection,
                     "UPDATE MITARBEI\r\n"
                     "SET MIARBSTART=:ARBSTART, MITATSTART=:TATSTART, "
                     "MIZTLASTTS=current_timestamp\r\n"
                     "WHERE MINUMM=:MINUMM\r\n"),
      counts_(counts) {}

void Download::WriteTimeRecords(const std::vector<TimeRecord>& zeiten) {
    for (const TimeRecord& r : zeiten) {
        StopSignal::ThrowIfReceived();
        WriteTimeRecord(r);
        // Counted per record, not per ZEITDAT row: a record that spans three days writes three
        // rows and counts once.
        ++counts_.recordsImported;
    }
}

std::size_t Download::WriteStartStates(const std::vector<StartState>& mitzeiten) {
    std::size_t updated = 0;
    for (const StartState& s : mitzeiten) {
        StopSignal::ThrowIfReceived();
        if (ApplyStartState(s)) {
            ++updated;
            ++counts_.startStatesApplied;
        }
    }
    return updated;
}

void Download::WriteTimeRecord(const TimeRecord& r) {
    for (const DaySpan& d : DownloadReply::DaySpans(r)) {
        try {
            qryInsZeitDat.setString("MINUMM", r.minumm);
            qryInsZeitDat.setDateTime("DATUM", d.day);
            qryInsZeitDat.setFloat("ANFANG", d.anfang);
            qryInsZeitDat.setFloat("ENDE", d.ende);
            qryInsZeitDat.setString("TANUMM", r.tanumm);
            SetText(qryInsZeitDat, "ANUMM", r.anumm);
            SetText(qryInsZeitDat, "OFNUMM", r.ofnumm);
            qryInsZeitDat.setString("BEMERKUNG", r.bemerkung);
            SetText(qryInsZeitDat, "KENNZEICHEN", r.kennzeichen);
            qryInsZeitDat.execute();
        } catch (const EDatabaseError&) {
            // The day is part of the name, as one record can fail on any of its days' rows.
            RethrowFor(r.where + " (MINUMM " + r.minumm + ", DATUM " +
                       locale::FormatShortDate(d.day) + ")");
        }
    }
}

// True when the update ran (also when it matched no employee).
bool Download::ApplyStartState(const StartState& s) {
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
        // Applied only when the stored stamp lies more than kOneMinute before LASTTS: with 10:00
        // stored, a LASTTS of 10:00:40 is skipped and one of 10:02 is applied. The update then
        // stores current_timestamp as the new stamp, not LASTTS.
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

}  // namespace zs
