/*
 * Writes the employees' start states into MITARBEI one at a time. Write checks the stop signal
 * before each, and Apply updates only when the stored MIZTLASTTS is older than the delivered
 * LASTTS by more than a minute, stamping MIZTLASTTS with the current time. A refused start state
 * goes to the quarantine with its reply element and is listed as set aside; a retryable Firebird
 * error or any other database error is rethrown naming the record.
 */
#include "sync/download/StartStateWriter.h"

#include <string>

#include "platform/run/Errors.h"
#include "platform/run/StopSignal.h"
#include "platform/text/DateTime.h"
#include "sync/download/Quarantine.h"

namespace zs {
namespace {

// Names the start state in the set-aside message.
std::string Name(const StartState& s) {
    return "Mitarbeiterstart " + s.where + " (MINUMM " + s.MINUMM + ")";
}

}  // namespace

StartStateWriter::StartStateWriter(fb::Connection& connection)
    : qryGetMiTS(connection,
                 "Select MIZTLASTTS\r\n"
                 "from MITARBEI\r\n"
                 "where MINUMM=:MINUMM\r\n"),
      qryUpdMitarbei(connection,
                     "UPDATE MITARBEI\r\n"
                     "SET MIARBSTART=:ARBSTART, MITATSTART=:TATSTART, "
                     "MIZTLASTTS=current_timestamp\r\n"
                     "WHERE MINUMM=:MINUMM\r\n") {}

StartStatesWritten StartStateWriter::Write(const RecordList<StartState>& mitzeiten,
                                           std::string_view reply, Quarantine& quarantine) {
    StartStatesWritten written;
    for (const StartState& s : mitzeiten) {
        StopSignal::ThrowIfReceived();
        try {
            if (Apply(s))
                ++written.applied;
        } catch (const EFirebirdError& e) {
            // MITARBEI's only key is the employee number, which an update does not take.
            if (e.retryable())
                RethrowNaming(s.where + " (MINUMM " + s.MINUMM + ")");
            // The reason goes both into the quarantine and, prefixed with Name, into the set-aside
            // list.
            const std::string reason = std::string("von der Datenbank abgewiesen: ") + e.what();
            quarantine.Add(s.where, DownloadReply::Element(reply, s.elementOffset, s.elementLength),
                           reason);
            written.setAside.push_back({s.where, Name(s) + ": " + reason, {}});
        } catch (const EDatabaseError&) {
            RethrowNaming(s.where + " (MINUMM " + s.MINUMM + ")");
        }
    }
    return written;
}

bool StartStateWriter::Apply(const StartState& s) {
    // Without a delivered stamp there is nothing to compare, so the start state is skipped.
    if (!s.LASTTS)
        return false;
    qryGetMiTS.setString("MINUMM", s.MINUMM);
    qryGetMiTS.open();
    // No row or a NULL stamp counts as the zero point, so such an employee is updated.
    TDateTime stored = 0;
    if (!qryGetMiTS.eof() && !qryGetMiTS.field(std::size_t{0}).isNull())
        stored = qryGetMiTS.field(std::size_t{0}).asDateTime();
    // The read is closed before the update runs on the same transaction.
    qryGetMiTS.close();
    // Stored 10:00 with LASTTS 10:00:30 is not more than a minute older, so nothing is written;
    // LASTTS 10:02 updates.
    if (static_cast<long double>(stored) >= static_cast<long double>(*s.LASTTS) - kOneMinute)
        return false;
    qryUpdMitarbei.setString("MINUMM", s.MINUMM);
    qryUpdMitarbei.setValue("ARBSTART", fb::Value::dateTimeOrNull(s.MIARBSTART));
    qryUpdMitarbei.setValue("TATSTART", fb::Value::dateTimeOrNull(s.MITATSTART));
    qryUpdMitarbei.execute();
    return true;
}

}  // namespace zs
