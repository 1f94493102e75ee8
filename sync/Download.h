#pragma once

#include <cstddef>
#include <vector>

#include "platform/FbQuery.h"
#include "sync/DownloadReply.h"

namespace zs {

namespace fb {
class Connection;
}

/// Writes what the time-data download delivered: the time records into ZEITDAT and the
/// employees' start states into MITARBEI. The connection must be open while it writes.
class Download {
  public:
    explicit Download(fb::Connection& connection);

    /// One ZEITDAT row per calendar day of each record, "UPDATE OR INSERT" by key.
    void WriteTimeRecords(const RecordList<TimeRecord>& zeiten);
    /// Applies each start state that is more than a minute newer than the stored one; the
    /// number of employees updated.
    std::size_t WriteStartStates(const RecordList<StartState>& mitzeiten);

  private:
    void WriteTimeRecord(const TimeRecord& r);
    bool ApplyStartState(const StartState& s);

    fb::Query qryInsZeitDat;
    fb::Query qryGetMiTS;
    fb::Query qryUpdMitarbei;
};

}  // namespace zs
