#pragma once

#include <cstdint>
#include <optional>

#include "booking/Refusal.h"
#include "booking/RefusalMark.h"
#include "platform/firebird/FbTable.h"
#include "platform/run/Errors.h"
#include "sync/RunCounts.h"
#include "sync/log/ProgressLog.h"
#include "sync/transfer/BookedRecordWriter.h"
#include "sync/transfer/TransferObserver.h"

namespace zs {

namespace fb {
class Connection;
}

class TZeiterfassung;
struct TZeitDatSatz;

/// The transfer run: books every raw time record of ZEITDAT that carries no error mark into
/// ZEITERFA. A booked record is deleted, a refused one marked "ZEIT(n)" and logged.
///
/// The records are taken in the order of employee, day and start. Each is one unit of work:
/// its booked rows and the deletion of its ZEITDAT row commit together (as one statement, or,
/// where that is refused or the dry run watches, in a transaction of its own), and a refusal (by
/// the booking, or by the database when the row is deleted) undoes whatever the booking had stored
/// before its mark is written, so a crash at any point leaves the record either wholly booked
/// and gone or not booked and unmarked. A record that meets a fault of its surroundings
/// (another user's lock, a full disk) is undone and left unmarked for the next run, as is one
/// whose mark the database refuses; the run goes on with the others and ends with an error,
/// or at once when nothing further can succeed.
class TransferRun {
  public:
    /// Counts booked and refused records into `counts`.
    TransferRun(fb::Connection& connection, const TLogString& OnLogString, RunCounts& counts);

    /// Runs over the records once, with a booking module of its own; the connection must be
    /// open. Ends with a line that counts booked and refused records, unless an error that
    /// the booking does not catch ends it first. Throws EFirebirdError after that line when a
    /// record was left for a later run, and at once when the connection is lost or the
    /// database takes no more writes.
    void DoZeitdatUeberleiten();
    /// Shown every record before and after its booking; nullptr (the default) for none.
    void SetObserver(TransferObserver* observer) { observer_ = observer; }
    /// `event` gets one line for each refused record, naming it and why, whether or not the
    /// progress log is on: without it a service's refusals leave nothing but their marks.
    void ReportRefusalsTo(const TLogString& event) { refusalLine_ = &event; }
    /// Books every record the way statement by statement, as for an observer, instead of in
    /// one statement where it can: the two ways book alike, and the tests compare them.
    void SetStatementByStatement(bool on) { statementByStatement_ = on; }

  private:
    enum class Outcome { Booked, Marked, SetAside };

    Outcome TransferRecord(TZeiterfassung& zeiterfassung);
    /// Books the record and deletes it in one statement; nullopt when the database refuses the
    /// statement (unless nothing further can succeed), the record's row was not there to delete,
    /// or the booking has more rows than the statement holds: then nothing of it is written,
    /// and the unit-of-work way books it or says why not.
    std::optional<Outcome> TransferInOneStatement(TZeiterfassung& zeiterfassung,
                                                  const TZeitDatSatz& satz);
    /// Books the record in a unit of work of its own, statement by statement, and tells a
    /// refusal by the booking from one of the raw record's deletion.
    Outcome TransferInUnitOfWork(TZeiterfassung& zeiterfassung, const TZeitDatSatz& satz);
    /// Writes the mark; a mark the database refuses leaves the record unmarked for the next run.
    Outcome Mark(const TZeitDatSatz& satz, RefusalMark mark, const std::string& reason);
    void SetAside(const TZeitDatSatz& satz, const EFirebirdError& e);
    void Report(const Refusal& refusal);

    fb::Connection& connection_;
    ProgressLog log_;
    fb::Table tbZeitDat;
    BookedRecordWriter writer_;
    std::optional<EFirebirdError> ersterAufschub_;
    RunCounts& counts_;
    TransferObserver* observer_ = nullptr;
    const TLogString* refusalLine_ = nullptr;
    bool statementByStatement_ = false;
};

}  // namespace zs
