#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/firebird/FbQuery.h"
#include "sync/DownloadReply.h"

namespace zs {

namespace fb {
class Connection;
}

/// Writes what the time-data download delivered: the time records into ZEITDAT and the
/// employees' start states into MITARBEI. The connection must be open while it writes. It
/// commits nothing itself: the caller runs both writes in one unit of work and commits it
/// before the service is asked to delete what it delivered, so that either the whole download
/// is stored or none of it is.
class ZeitDatWriter {
  public:
    explicit ZeitDatWriter(fb::Connection& connection);

    /// One ZEITDAT row per calendar day of each record, "UPDATE OR INSERT" by key. A span the
    /// day split refuses is kept as one row on its start day, marked "ZEIT(5)" together with
    /// the write so that no transfer run books or deletes it. Returns, per refused record, a
    /// message that names it and says why.
    std::vector<std::string> WriteTimeRecords(const RecordList<TimeRecord>& zeiten);
    /// Applies each start state that is more than a minute newer than the stored one; the
    /// number of employees updated.
    std::size_t WriteStartStates(const RecordList<StartState>& mitzeiten);

  private:
    /// Both writes refuse to run outside a unit of work: each row would be committed on its
    /// own, and a failure halfway would leave part of a download stored.
    void RequireUnitOfWork() const;
    void WriteTimeRecord(const TimeRecord& r, bool refused);
    bool ApplyStartState(const StartState& s);

    fb::Connection& connection_;
    fb::Query qryInsZeitDat;
    /// Marks the row just written, found by every column written (whichever of them form the
    /// key): the refusal travels with the row in the same unit of work.
    fb::Query qryMarkZeitDat;
    fb::Query qryGetMiTS;
    fb::Query qryUpdMitarbei;
};

}  // namespace zs
