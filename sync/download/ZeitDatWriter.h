#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/firebird/FbQuery.h"
#include "platform/run/Errors.h"
#include "sync/download/DownloadReply.h"
#include "sync/download/DownloadWritten.h"
#include "sync/download/ReplacedRows.h"
#include "sync/download/StartStateWriter.h"
#include "sync/download/ZeitDatBatch.h"

namespace zs {

namespace fb {
class Connection;
}
class Quarantine;
class WrittenKeys;

/// Writes what the time-data download delivered: the time records into ZEITDAT and the
/// employees' start states into MITARBEI. The connection must be open while it writes. It
/// commits nothing itself: the caller runs both writes in one unit of work and commits it
/// before the service is asked to delete what it delivered, so that either the whole download
/// is stored or none of it is.
///
/// Each record's fate is decided once, before anything of it is written: its day rows (or the
/// one row marked "ZEIT(5)" of a span the split refuses), whether it meets a row of this
/// download, whether its key is free (for an element waiting in the quarantine), and whether
/// it goes in a batch (ZeitDatBatch, under a savepoint) or alone. A batch the database refuses
/// is undone and its records are written again one by one, which finds the record at fault.
/// What is stored, reported and kept aside is the same either way.
///
/// A record that cannot be stored as delivered (the database refuses one of its values, or
/// another record of the same download holds one of its rows) is not written at all but kept
/// aside whole in the quarantine, so that it neither holds up the others nor is lost. A fault
/// that is not the record's own (a full disk, a lost connection, another user's lock, a rule
/// of the database that every record of the download meets alike) raises EFirebirdError: then
/// the caller stores nothing.
class ZeitDatWriter {
  public:
    /// Where the records come from: the service's delivery, or the quarantine file, whose
    /// elements are stored only where their keys are free, so that they never replace a row.
    enum class Source { Delivery, Waiting };

    explicit ZeitDatWriter(fb::Connection& connection);

    /// One ZEITDAT row per calendar day of each record, "UPDATE OR INSERT" by key. A span the
    /// day split refuses is kept as one row on its start day, marked "ZEIT(5)" together with
    /// the write so that no transfer run books or deletes it. `reply` is the text the records
    /// were read from: a record kept aside goes to `quarantine` as it stands there.
    ///
    /// A row of an earlier download that a record replaces with other values, or that it
    /// leaves behind because it now ends earlier, is kept aside in `quarantine` as it was, for
    /// a person (Quarantine::KeepReplaced). Records that span some time are written before
    /// those that span none once rounded to the minute.
    TimeRecordsWritten WriteTimeRecords(const RecordList<TimeRecord>& zeiten,
                                        std::string_view reply, Quarantine& quarantine);
    /// The same, with the rows already written in this unit of work in `keys`, so that records
    /// of several lists (those waiting in the quarantine and the reply's) meet each other.
    TimeRecordsWritten WriteTimeRecords(const RecordList<TimeRecord>& zeiten,
                                        std::string_view reply, Quarantine& quarantine,
                                        WrittenKeys& keys, Source source = Source::Delivery);
    /// Applies each start state that is more than a minute newer than the stored one.
    StartStatesWritten WriteStartStates(const RecordList<StartState>& mitzeiten,
                                        std::string_view reply, Quarantine& quarantine);

    /// Every record by statements of its own, none in a batch: the plain way, which a test
    /// compares with the batched one.
    void WriteOneByOne(bool oneByOne) { oneByOne_ = oneByOne; }

    /// Sets the parameters MINUMM, DATUM, ANFANG, ENDE, TANUMM, ANUMM, OFNUMM and KENNZEICHEN
    /// of `q` to the values of `r`'s row for `d`, as the writes store them.
    static void BindRow(fb::Query& q, const TimeRecord& r, const DaySpan& d);

  private:
    /// A record's rows and the way they go, decided once.
    struct Plan {
        const TimeRecord* record = nullptr;
        std::vector<DaySpan> pieces;
        /// Why the day split refuses the span; then `pieces` is its one marked row.
        std::string refusal;
        bool spansNoTime = false;
        /// Whether it may wait in a batch: plain, short texts, from the delivery.
        bool batchable = false;
    };
    /// Where the results of one WriteTimeRecords go.
    struct Results {
        std::string_view reply;
        Quarantine& quarantine;
        WrittenKeys& keys;
        TimeRecordsWritten& written;
        Source source;
        /// The first refusal by the database, for a rule that every record meets.
        std::optional<EFirebirdError> refused;
    };

    /// Both writes refuse to run outside a unit of work: each row would be committed on its
    /// own, and a failure halfway would leave part of a download stored.
    void RequireUnitOfWork() const;
    Plan PlanOf(const TimeRecord& r, Source source) const;
    /// Adds a plain record to the batch, or writes it alone after the batch.
    void WriteTimeRecord(Plan plan, Results& out);
    /// A record written by statements of its own, kept aside when it cannot be stored.
    void WriteAlone(const Plan& plan, Results& out);
    /// Why `plan` cannot be written now; nullopt when it can.
    std::optional<std::string> Obstacle(const Plan& plan, const Results& out);
    /// Writes the records waiting in the batch; when the database refuses the batch, each of
    /// them alone.
    void Flush(Results& out);
    /// Reports a record whose rows are written, keeps aside what they replaced and removes
    /// what its earlier form left behind.
    void Stored(const Plan& plan, std::vector<ReplacedRow>& replaced, Results& out);
    void KeepAside(const TimeRecord& r, const std::string& why, Results& out);
    /// Writes the record's rows; the database's refusal when it refuses one of them, and then
    /// none of them stays written.
    std::optional<EFirebirdError> WriteRows(const Plan& plan, std::vector<ReplacedRow>& replaced,
                                            std::string& where);
    /// Every record of a delivery refused by the same rule of the database: a fault of the
    /// database, not of the records.
    static void RequireNoCommonRule(const RecordList<TimeRecord>& zeiten, const Results& out);
    /// What stands at the key of the row `d` of `r`; empty when no row does.
    std::string RowAt(const TimeRecord& r, const DaySpan& d);

    fb::Connection& connection_;
    /// Plain records waiting to be written together.
    ZeitDatBatch batch_;
    ReplacedRows replacedRows_;
    StartStateWriter startStates_;
    bool oneByOne_ = false;
    /// "UPDATE OR INSERT" by key, returning what a replaced row held.
    fb::Query qryInsZeitDat;
    /// Marks the row just written, found by every column written (whichever of them form the
    /// key): the refusal travels with the row in the same unit of work.
    fb::Query qryMarkZeitDat;
    fb::Query qryZeitDatRow;
};

}  // namespace zs
