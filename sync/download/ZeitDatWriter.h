#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/firebird/FbQuery.h"
#include "sync/download/DownloadReply.h"
#include "sync/download/ZeitDatBatch.h"

namespace zs {

namespace fb {
class Connection;
}
class EFirebirdError;
class Quarantine;
class WrittenKeys;

/// An element of the reply kept aside in the quarantine.
struct SetAside {
    std::string where;    ///< "zeiten[3]"
    std::string message;  ///< names the record and says why
};

/// What became of the time records of one download; the texts name each record.
struct TimeRecordsWritten {
    /// Records stored for booking.
    std::size_t imported = 0;
    /// Spans kept as one row marked "ZEIT(5)": which, and why they could not be split.
    std::vector<std::string> refusals;
    /// Rows of an earlier download that a record delivered again replaced, with what they held.
    std::vector<std::string> replaced;
    /// Records kept aside whole.
    std::vector<SetAside> setAside;
};

/// What became of the start states of one download.
struct StartStatesWritten {
    /// Employees updated.
    std::size_t applied = 0;
    /// Start states kept aside.
    std::vector<SetAside> setAside;
};

/// Writes what the time-data download delivered: the time records into ZEITDAT and the
/// employees' start states into MITARBEI. The connection must be open while it writes. It
/// commits nothing itself: the caller runs both writes in one unit of work and commits it
/// before the service is asked to delete what it delivered, so that either the whole download
/// is stored or none of it is.
///
/// Plain records go to the database in batches (ZeitDatBatch), each under a savepoint; a batch
/// the database refuses is undone and its records are written again one by one, which finds
/// the record at fault. What is stored, reported and kept aside is the same either way.
///
/// A record that cannot be stored as delivered (the database refuses one of its values, or
/// another record of the same download holds one of its rows) is not written at all but kept
/// aside whole in the quarantine, so that it neither holds up the others nor is lost. A fault
/// that is not the record's own (a full disk, a lost connection, another user's lock) raises
/// EFirebirdError naming the record: then the caller stores nothing.
class ZeitDatWriter {
  public:
    explicit ZeitDatWriter(fb::Connection& connection);

    /// One ZEITDAT row per calendar day of each record, "UPDATE OR INSERT" by key. A span the
    /// day split refuses is kept as one row on its start day, marked "ZEIT(5)" together with
    /// the write so that no transfer run books or deletes it. `reply` is the text the records
    /// were read from: a record kept aside goes to `quarantine` as it stands there.
    ///
    /// A row of an earlier download that a record replaces with other values is kept aside in
    /// `quarantine` as it was, for a person (Quarantine::KeepReplaced). Records that span
    /// some time are written before those that span none once rounded to the minute.
    TimeRecordsWritten WriteTimeRecords(const RecordList<TimeRecord>& zeiten,
                                        std::string_view reply, Quarantine& quarantine);
    /// The same, with the rows already written in this unit of work in `keys`, so that records
    /// of several lists (those waiting in the quarantine and the reply's) meet each other.
    TimeRecordsWritten WriteTimeRecords(const RecordList<TimeRecord>& zeiten,
                                        std::string_view reply, Quarantine& quarantine,
                                        WrittenKeys& keys);
    /// Applies each start state that is more than a minute newer than the stored one.
    StartStatesWritten WriteStartStates(const RecordList<StartState>& mitzeiten,
                                        std::string_view reply, Quarantine& quarantine);

    /// Sets the parameters MINUMM, DATUM, ANFANG, ENDE, TANUMM, ANUMM, OFNUMM and KENNZEICHEN
    /// of `q` to the values of `r`'s row for `d`, as the writes store them.
    static void BindRow(fb::Query& q, const TimeRecord& r, const DaySpan& d);

  private:
    /// Both writes refuse to run outside a unit of work: each row would be committed on its
    /// own, and a failure halfway would leave part of a download stored.
    void RequireUnitOfWork() const;
    /// A row of an earlier download that a write replaced with other values.
    struct ReplacedValues {
        std::string text;     ///< for the log
        std::string element;  ///< what it held, as a reply's element
    };
    /// Where the results of one WriteTimeRecords go.
    struct Results {
        std::string_view reply;
        Quarantine& quarantine;
        WrittenKeys& keys;
        TimeRecordsWritten& written;
    };
    static bool SpansNoTime(const TimeRecord& r);
    /// Adds a plain record to the batch, or writes it alone after the batch.
    void WriteTimeRecord(const TimeRecord& r, Results& out);
    /// A record written by a statement of its own, kept aside when it cannot be stored.
    void WriteAlone(const TimeRecord& r, Results& out);
    /// Writes the records waiting in the batch; when the database refuses the batch, each of
    /// them alone.
    void Flush(Results& out);
    /// Reports a record whose rows are written and remembers them.
    static void Stored(const TimeRecord& r, const std::vector<DaySpan>& pieces,
                       const std::string& why, std::vector<ReplacedValues>& replaced, Results& out);
    /// Writes the record's rows; the database's reason when it refuses one of them, and then
    /// none of them stays written.
    std::optional<std::string> WriteRows(const TimeRecord& r, const std::vector<DaySpan>& pieces,
                                         bool refused, std::vector<ReplacedValues>& replaced);
    /// The row that the write `q` stands on replaced (its values from column `first` on, as
    /// ZeitDatBatch::UpsertSql returns them), in the form of a reply's element.
    static std::string ReplacedElement(const fb::Query& q, std::size_t first, const DaySpan& d);
    /// The row just written replaced one of an earlier download with other values: what that
    /// row held; empty otherwise.
    static std::string ReplacedRow(const fb::Query& q, std::size_t first, const TimeRecord& r,
                                   const DaySpan& d);
    bool ApplyStartState(const StartState& s);
    /// A taken key of a row of `r`: is the row there, committed (then the record is at fault),
    /// or held by another user's write that is not committed yet (then it is not)?
    bool ZeitDatRowExists(const TimeRecord& r, const DaySpan& d);

    fb::Connection& connection_;
    /// Plain records waiting to be written together.
    ZeitDatBatch batch_;
    /// "UPDATE OR INSERT" by key, returning what a replaced row held.
    fb::Query qryInsZeitDat;
    /// Marks the row just written, found by every column written (whichever of them form the
    /// key): the refusal travels with the row in the same unit of work.
    fb::Query qryMarkZeitDat;
    fb::Query qryZeitDatRow;
    fb::Query qryGetMiTS;
    fb::Query qryUpdMitarbei;
};

}  // namespace zs
