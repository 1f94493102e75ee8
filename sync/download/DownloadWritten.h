#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "booking/Refusal.h"

namespace zs {

/// An element of the reply kept aside in the quarantine.
struct SetAside {
    std::string where;    ///< "zeiten[3]"
    std::string message;  ///< names the record and says why
    /// The database's words when it refused the record's rows; empty for any other reason.
    std::string rule;
};

/// What became of the time records of one download; the texts name each record.
struct TimeRecordsWritten {
    /// Records stored for booking.
    std::size_t imported = 0;
    /// Spans kept as one row marked "ZEIT(5)": which, and why they could not be split.
    std::vector<Refusal> refusals;
    /// Rows of an earlier download that a record delivered again replaced or left behind, with
    /// what they held.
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

}  // namespace zs
