#pragma once

#include <string>
#include <vector>

namespace zs {

/// One table of the suite's database and the columns that the program's statements and
/// components name.
struct UsedTable {
    std::string name;
    std::vector<std::string> columns;
};

/// Every table and column the program reads or writes, in upper case as the database reports
/// them. Whoever adds a column to a statement adds it here, so that -check names it when a
/// database lacks it.
const std::vector<UsedTable>& UsedTables();

}  // namespace zs
