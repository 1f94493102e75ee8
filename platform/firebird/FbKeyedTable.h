#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/firebird/FbQuery.h"

namespace zs::fb {

/// A whole table read once, ordered by its key column, and positioned by an exact key value.
/// Lookups are answered from memory, so one run can look up thousands of keys cheaply.
class KeyedTable {
  public:
    KeyedTable(Connection& connection, std::string tableName, std::string keyField,
               QueryOptions options = {});
    ~KeyedTable();
    KeyedTable(KeyedTable&&) noexcept;
    KeyedTable& operator=(KeyedTable&&) noexcept;

    /// Reads all rows ("select * from <table> order by <key>") and stands on the first.
    void open();
    void close() noexcept;
    bool active() const;
    std::size_t recordCount() const;

    /// Moves to the row whose key equals `key` exactly (case-sensitive) and returns true;
    /// returns false and leaves the position unchanged when no row has that key.
    bool locate(std::string_view key);

    Field field(std::string_view name) const;  ///< of the current row

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zs::fb
