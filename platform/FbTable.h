#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/FbField.h"
#include "platform/FbQuery.h"

namespace zs::fb {

class Connection;

/// A table component: the rows of one table that pass a filter, read when opened and walked
/// in the order the database returned them. The current row can have one column changed and
/// saved, or be deleted; both address the row by the table's primary key, which is found in
/// the database's own catalogue.
class Table {
  public:
    Table(Connection& connection, std::string tableName, std::string filter,
          QueryOptions options = {});
    ~Table();
    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;

    /// Reads the rows ("select * from <table> where <filter>") and stands on the first.
    void open();
    void close() noexcept;
    bool active() const;
    bool eof() const;
    void next();

    Field field(std::string_view name) const;

    /// Writes `value` (NULL when empty and the options ask for it) into column `name` of the
    /// current row and saves it at once.
    void setAndPost(std::string_view name, const std::string& value);
    /// Deletes the current row; the table then stands on the row that followed it.
    void remove();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zs::fb
