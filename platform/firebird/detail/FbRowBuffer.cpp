/*
 * Holds a fully read selection in memory with a cursor index. load copies every row of a query,
 * field then gives access to the current row's values, and append and eraseCurrent change the list
 * of rows.
 */
#include "platform/firebird/detail/FbRowBuffer.h"

#include "platform/firebird/FbQuery.h"
#include "platform/run/Errors.h"

namespace zs::fb {

void RowBuffer::load(Query& select, bool keepOriginal) {
    clear();
    select.open();
    columns_ = select.columns();
    for (; !select.eof(); select.next()) {
        const auto& values = select.currentRow();
        rows_.push_back(Row{values, keepOriginal ? values : std::vector<Value>()});
    }
    select.close();
    // nullRow_ gives field values to point at when the cursor is past the last row.
    nullRow_.assign(columns_.size(), Value());
    active_ = true;
}

void RowBuffer::clear() noexcept {
    rows_.clear();
    current_ = 0;
    active_ = false;
}

void RowBuffer::requireActive() const {
    if (!active_)
        throw EDatabaseError("Die Datenmenge ist nicht geöffnet" + TableSuffix(table_));
}

std::size_t RowBuffer::columnIndex(std::string_view name) const {
    return columns_.index(name, table_);
}

RowBuffer::Row& RowBuffer::append() {
    rows_.push_back(Row{std::vector<Value>(columns_.size()), {}});
    current_ = rows_.size() - 1;
    return rows_.back();
}

void RowBuffer::eraseCurrent() {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(current_));
}

Field RowBuffer::field(std::string_view name, bool writable) {
    requireActive();
    const std::size_t column = columnIndex(name);
    const std::string* columnName = &columns_.name(column);
    if (eof())
        return Field(&nullRow_[column], columnName, columns_.boolean(column));
    Value& value = rows_[current_].values[column];
    // The Field points into rows_, so it stays valid only until a later append or load reallocates
    // or clears the vector.
    return Field(&value, columnName, columns_.boolean(column), writable ? &value : nullptr);
}

}  // namespace zs::fb
