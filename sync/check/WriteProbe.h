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
};

}  // namespace zs
