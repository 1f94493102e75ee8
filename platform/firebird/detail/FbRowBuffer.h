#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/firebird/FbField.h"
#include "platform/firebird/detail/FbColumns.h"
#include "platform/firebird/detail/FbValue.h"

namespace zs::fb {

class Query;

/// The rows of a selection held in memory with a current row: what the data set, the keyed
/// table and the table read once and then walk, look up and change.
class RowBuffer {
  public:
    struct Row {
        std::vector<Value> values;
        /// The values as they were read, for statements that address the row as it is stored;
        /// kept only when the owner asks for them (empty for a row not yet stored).
        std::vector<Value> original;
    };

    /// `table` names the table in error messages.
    explicit RowBuffer(std::string table) : table_(std::move(table)) {}

    /// Opens `select`, takes its columns and every row, closes it again and stands on the first
    /// row. With `keepOriginal` each row also keeps its values as read.
    void load(Query& select, bool keepOriginal);
    /// Forgets the rows; the buffer is no longer open.
    void clear() noexcept;
    bool active() const { return active_; }
    /// EDatabaseError naming the table unless the rows were loaded.
    void requireActive() const;
    const std::string& table() const { return table_; }

    const Columns& columns() const { return columns_; }
    /// The position of a column by name (any case); EDatabaseError naming the table otherwise.
    std::size_t columnIndex(std::string_view name) const;

    std::vector<Row>& rows() { return rows_; }
    const std::vector<Row>& rows() const { return rows_; }
    std::size_t position() const { return current_; }
    void moveTo(std::size_t position) { current_ = position; }
    bool eof() const { return current_ >= rows_.size(); }
    Row& currentRow() { return rows_[current_]; }

    /// Adds a row with every column NULL and stands on it.
    Row& append();
    /// Drops the current row; the row after it becomes the current one.
    void eraseCurrent();

    /// A column of the current row; all columns read NULL when there is no current row. A
    /// writable field assigns into the row.
    Field field(std::string_view name, bool writable = false);

  private:
    std::string table_;
    Columns columns_;
    std::vector<Row> rows_;
    std::vector<Value> nullRow_;
    std::size_t current_ = 0;
    bool active_ = false;
};

}  // namespace zs::fb
