#pragma once

#include "platform/FbTable.h"
#include "sync/ProgressLog.h"
#include "sync/RunCounts.h"

namespace zs {

namespace fb {
class Connection;
}

/// The transfer run: books every raw time record of ZEITDAT that carries no error mark into
/// ZEITERFA. A booked record is deleted, a refused one marked "ZEIT(n)" and logged.
class TransferRun {
  public:
    /// Counts booked and refused records into `counts`.
    TransferRun(fb::Connection& connection, const TLogString& OnLogString, RunCounts& counts);

    /// Runs over the records once, with a booking module of its own; the connection must be
    /// open. Ends with a line that counts booked and refused records, unless an error that
    /// the booking does not catch ends it first.
    void DoZeitdatUeberleiten();

  private:
    fb::Connection& connection_;
    ProgressLog log_;
    fb::Table tbZeitDat;
    RunCounts& counts_;
};

}  // namespace zs
