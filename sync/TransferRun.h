#pragma once

#include "platform/FbTable.h"
#include "sync/ProgressLog.h"

namespace zs {

namespace fb {
class Connection;
}

/// The transfer run: books every raw time record of ZEITDAT that carries no error mark into
/// ZEITERFA. A booked record is deleted, a refused one marked "ZEIT(n)" and logged.
class TransferRun {
  public:
    TransferRun(fb::Connection& connection, const TLogString& OnLogString);

    /// Runs over the records once, with a booking module of its own; the connection must be
    /// open. Ends with a line that counts booked and refused records, unless an error that
    /// the booking does not catch ends it first.
    void DoZeitdatUeberleiten();

  private:
    fb::Connection& connection_;
    ProgressLog log_;
    fb::Table tbZeitDat;
};

}  // namespace zs
