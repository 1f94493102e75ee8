#pragma once

#include <string>
#include <vector>

namespace zs {

namespace fb {
class Connection;
}

/// Whether the configured user may do what a run does: read every table the program uses and
/// write ZEITDAT, ZEITERFA and MITARBEI as the download and the transfer run write them. Each
/// statement runs on no row inside one unit of work that is rolled back, so the database
/// checks the rights and the columns a run needs and nothing changes.
class WriteProbe {
  public:
    /// One text per statement the database refused: what was tried on which table, and its
    /// message; empty when every one ran.
    static std::vector<std::string> Refused(fb::Connection& connection);

    /// Whether ZEITDAT takes a row as a download writes it: an employee and an activity the
    /// database knows, today, 07:00 to 07:30 (or a later free hour), a remark. Written at a
    /// key no row holds in a unit of work that is rolled back, so that a rule no statement on
    /// no row meets shows (a column NOT NULL without a default, a check constraint, a trigger
    /// that refuses). Empty when it was taken; else what was written and the database's
    /// message, which names the rule.
    static std::string RowRefused(fb::Connection& connection);
};

}  // namespace zs
