#pragma once

#include "sync/RunCounts.h"

namespace zs {

namespace fb {
class Connection;
}

/// The ZEITDAT rows that wait with a refusal mark ZEIT(1) to ZEIT(5), counted by code: what
/// somebody has to clear or correct before the transfer run books them.
RunCounts::ByCode CountRefusalsWaiting(fb::Connection& connection);

/// "ZEIT(3) 2, ZEIT(5) 1" for the codes with waiting rows; empty when none wait.
std::string RefusalsText(const RunCounts::ByCode& byCode);

}  // namespace zs
