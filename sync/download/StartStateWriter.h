#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/firebird/FbQuery.h"
#include "sync/download/DownloadReply.h"
#include "sync/download/DownloadWritten.h"

namespace zs {

namespace fb {
class Connection;
}
class Quarantine;

/// Writes the employees' start states of a download into MITARBEI, inside the download's unit
/// of work. A start state the database refuses is kept aside in the quarantine; a fault of the
/// surroundings raises EFirebirdError naming it.
class StartStateWriter {
  public:
    explicit StartStateWriter(fb::Connection& connection);

    /// Applies each start state that is more than a minute newer than the stored one.
    StartStatesWritten Write(const RecordList<StartState>& mitzeiten, std::string_view reply,
                             Quarantine& quarantine);

  private:
    /// True when the update ran (also when it matched no employee).
    bool Apply(const StartState& s);

    fb::Query qryGetMiTS;
    fb::Query qryUpdMitarbei;
};

}  // namespace zs
