#pragma once

#include <cstddef>
#include <vector>

#include "platform/FbQuery.h"
#include "sync/DownloadReply.h"
#include "sync/RunCounts.h"

namespace zs {

namespace fb {
class Connection;
}

/// Writes what the time-data download delivered: the time records into ZEITDAT and the
/// employees' start states into MITARBEI. The connection must be open while it writes.
class Download {
  public:
    /// Counts the records written and the start states applied into `counts`.
    Download(fb::Connection& connection, RunCounts& counts);

    /// One ZEITDAT row per calendar day of each record, "UPDATE OR INSERT" by key.
    void WriteTimeRecords(const std::vector<TimeRecord>& zeiten);
    /// Applies each start state that is more than a minute newer than the stored one; the
    /// number of employees updated.
    std::size_t WriteStartStates(const std::vector<StartState>& mitzeiten);

  private:
    void WriteTimeRecord(const TimeRecord& r);
    bool ApplyStartState(const StartState& s);

    fb::Query qryInsZeitDat;
    fb::Query qryGetMiTS;
    fb::Query qryUpdMitarbei;
    RunCounts& counts_;
};

}  // namespace zs
