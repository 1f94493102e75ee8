#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/firebird/FbField.h"
#include "platform/firebird/FbQuery.h"

namespace zs::fb {

class Connection;

/// A table component: the rows of one table that pass a filter, walked forward from an open
/// cursor in the order the database returns them. Only the current row is held, so a walk
/// over a large table costs no more memory than one over a small one. The current row can have
/// one column changed and saved, or be deleted; both address the row by the table's primary
/// key, which is found in the database's own catalogue, and run in whatever transaction is
/// current on the connection, so a walk opened outside a unit of work goes on across units of
/// work committed or undone on its rows.
class Table {
  public:
    Table(Connection& connection, std::string tableName, std::string filter,
          QueryOptions options = {});
    ~Table();
    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;

    /// Has the next `open()` walk the rows in this order ("MINUMM, DATUM, ANFANG"); without it,
    /// in whatever order the database returns them.
    void orderBy(const std::string& columns);
    /// Has the next `open()` read each text blob column of up to kInlineTextLength characters as
    /// text within the row, so that walking many rows costs no blob reads; longer texts are read
    /// from their blobs as before. The table's columns are then looked up in the catalogue once
    /// and named in the selection instead of "*".
    void readShortTextsInline();
    /// Opens the cursor ("select * from <table> where <filter>") and stands on the first row.
    void open();
    void close() noexcept;
    bool active() const;
    bool eof() const;
    /// Moves to the next row; a row changed or deleted behind the cursor is not met again.
    void next();

    Field field(std::string_view name) const;

    /// Writes `value` (NULL when empty and the options ask for it) into column `name` of the
    /// current row and saves it at once.
    void setAndPost(std::string_view name, const std::string& value);
    /// The columns of the table's primary key, as the catalogue names them (looked up once).
    const std::vector<std::string>& primaryKey();

    /// Deletes the current row. The table stays on it, still readable as it was read, until
    /// `next()`: moving on fetches a row, which belongs after the unit of work that deleted
    /// this one has ended. False when no row holds its key any more (another user deleted the
    /// row or changed its key since it was read): then nothing was deleted.
    [[nodiscard]] bool remove();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zs::fb
