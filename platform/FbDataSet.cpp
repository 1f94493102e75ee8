/*
 * Keeps the rows of a selection in memory and writes changes back through separate insert,
 * refresh, lock and delete statements. Opening runs the select query once, copies every row along
 * with a second "as read" copy, and closes the cursor, so moving between rows never touches the
 * database. Appending adds a pending row that is posted by the next move, locate, open or explicit
 * post, and discarded by cancel, remove or close. The write statements get their parameters from
 * the current row by column name, with an OLD_ prefix choosing the value as read.
 */
#include "platform/FbDataSet.h"

#include <vector>

#include "platform/Errors.h"
#include "platform/FbInternal.h"

namespace zs::fb {
namespace {

struct Row {
    std::vector<Value> values;
    std::vector<Value> old;  ///< as read from the database; empty for an appended row
};

// Integer, floating, date-time and boolean values all count as numbers, so SameValue can compare
// them across kinds.
bool IsNumeric(const Value& v) {
    const auto& s = v.storage();
    return std::holds_alternative<std::int64_t>(s) || std::holds_alternative<double>(s) ||
           std::holds_alternative<DateTimeValue>(s) || std::holds_alternative<bool>(s);
}

// The empty name is static because the Field keeps a pointer to it, and that pointer must stay
// valid for the whole call.
std::string TextOf(const Value& v) {
    static const std::string name;
    return Field(&v, &name, false).asString();
}

double NumberOf(const Value& v) {
    static const std::string name;
    return Field(&v, &name, false).asFloat();
}

// A null equals only another null. Two numeric values are compared as doubles, so integer 2
// matches double 2.0. Any other pair, such as a number against text, is compared by its text.
bool SameValue(const Value& a, const Value& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (IsNumeric(a) && IsNumeric(b))
        return NumberOf(a) == NumberOf(b);
    return TextOf(a) == TextOf(b);
}

}  // namespace

// The five statements are prepared separately and share the connection and options. Only the
// select statement takes parameters from the caller; the others are bound from the current row.
struct DataSet::Impl {
    Impl(Connection& connection, DataSetSql sql, QueryOptions o)
        : options(o),
          select(connection, std::move(sql.select), o),
          insert(connection, std::move(sql.insert), o),
          refreshRow(connection, std::move(sql.refresh), o),
          lock(connection, std::move(sql.lock), o),
          remove(connection, std::move(sql.remove), o) {}

    QueryOptions options;
    Query select;
    Query insert;
    Query refreshRow;
    Query lock;
    Query remove;

    // The three column vectors run in parallel and are indexed by column position. Field names are
    // stored uppercased so that lookups ignore case.
    bool active = false;
    std::vector<std::string> names;
    std::vector<std::string> upperNames;
    std::vector<bool> booleans;
    std::vector<Row> rows;
    // One null per column, returned by field() when the position is past the last row.
    std::vector<Value> emptyRow;
    // Index into rows; a value equal to rows.size() means end of data.
    std::size_t current = 0;
    bool inserting = false;
    // Saved by append so that cancel can return to where the caller was before appending.
    std::size_t positionBeforeAppend = 0;

    std::string tableSuffix() const {
        const auto& table = select.tableName();
        return table.empty() ? "" : " (table " + table + ")";
    }

    void requireActive() const {
        if (!active)
            throw EDatabaseError("The data set is not open" + tableSuffix());
    }

    // A linear search over the uppercased names. An unknown name throws rather than returning a
    // sentinel.
    std::size_t columnIndex(std::string_view name) const {
        const std::string upper = detail::Upper(name);
        for (std::size_t i = 0; i < upperNames.size(); ++i) {
            if (upperNames[i] == upper)
                return i;
        }
        throw EDatabaseError("Field " + std::string(name) + " not found" + tableSuffix());
    }

    // A pending appended row is posted first, because clearing rows would otherwise drop it
    // without writing it.
    void open() {
        if (inserting)
            post();
        select.open();
        names = select.fieldNames();
        upperNames.clear();
        booleans.clear();
        for (std::size_t i = 0; i < names.size(); ++i) {
            upperNames.push_back(detail::Upper(names[i]));
            booleans.push_back(select.isBooleanField(i));
        }
        rows.clear();
        // The first copy becomes the editable values and the second the values as read, which
        // later fill the OLD_ parameters.
        for (; !select.eof(); select.next())
            rows.push_back(Row{select.currentRow(), select.currentRow()});
        select.close();
        emptyRow.assign(names.size(), Value());
        current = 0;
        active = true;
    }

    // Sets every parameter of `statement` from the current row: `:COL` from its value now,
    // `:Old_COL` from its value as read.
    void bindRow(Query& statement) const {
        const Row& row = rows[current];
        for (const auto& param : statement.paramNames()) {
            // The prefix is four characters long, so "OLD_NAME" binds the as-read value of column
            // NAME, and any other parameter binds the current value of the column it names.
            const bool old = param.starts_with("OLD_");
            const std::size_t column = columnIndex(old ? param.substr(4) : param);
            statement.setValue(param, old ? row.old[column] : row.values[column]);
        }
    }

    // Does nothing unless an appended row is pending, so every move can call it unconditionally.
    void post() {
        if (!inserting)
            return;
        Row& row = rows[current];
        if (options.emptyStringAsNull) {
            for (auto& v : row.values) {
                if (const auto* text = std::get_if<std::string>(&v.storage());
                    text && text->empty())
                    v = Value();
            }
        }
        bindRow(insert);
        insert.execute();
        // This flag is cleared only after the insert succeeds. If execute throws, the row stays
        // pending and can be posted again or cancelled.
        inserting = false;
        row.old = row.values;
        // Without refresh text the row keeps the values it was inserted with. With it, whatever
        // the refresh statement returns is copied into the row, matched by column name.
        if (refreshRow.sql().empty())
            return;
        bindRow(refreshRow);
        refreshRow.open();
        if (!refreshRow.eof()) {
            const auto& fresh = refreshRow.currentRow();
            const auto& freshNames = refreshRow.fieldNames();
            for (std::size_t i = 0; i < freshNames.size(); ++i)
                row.values[columnIndex(freshNames[i])] = fresh[i];
            row.old = row.values;
        }
        refreshRow.close();
    }

    void cancel() noexcept {
        if (!inserting)
            return;
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(current));
        // For example, appending while at row 3 of 5 adds row 5 and moves there. Cancelling erases
        // it and returns to row 3. The min keeps the position within range.
        current = std::min(positionBeforeAppend, rows.size());
        inserting = false;
    }
};

DataSet::DataSet(Connection& connection, DataSetSql sql, QueryOptions options)
    : impl_(std::make_unique<Impl>(connection, std::move(sql), options)) {}

DataSet::~DataSet() = default;
DataSet::DataSet(DataSet&&) noexcept = default;
DataSet& DataSet::operator=(DataSet&&) noexcept = default;

void DataSet::setString(std::string_view param, std::string_view utf8) {
    impl_->select.setString(param, utf8);
}

void DataSet::setDateTime(std::string_view param, double days) {
    impl_->select.setDateTime(param, days);
}

void DataSet::setValue(std::string_view param, const Value& value) {
    impl_->select.setValue(param, value);
}

void DataSet::open() {
    impl_->open();
}

void DataSet::refresh() {
    // Re-reading presumes a selection that was opened: a closed data set has no parameters
    // that anybody set, and reading it anyway would hide the caller's fault.
    if (!impl_->active)
        throw EDatabaseError("Data set is not open" + impl_->tableSuffix());
    impl_->open();
}

// A pending appended row is discarded here, not posted, unlike in open().
void DataSet::close() noexcept {
    impl_->cancel();
    impl_->select.close();
    impl_->rows.clear();
    impl_->current = 0;
    impl_->active = false;
}

bool DataSet::active() const {
    return impl_->active;
}

std::size_t DataSet::recordCount() const {
    return impl_->rows.size();
}

void DataSet::first() {
    impl_->requireActive();
    impl_->post();
    impl_->current = 0;
}

void DataSet::next() {
    impl_->requireActive();
    impl_->post();
    // Moving at end of data is a no-op, so current never goes past rows.size().
    if (impl_->current < impl_->rows.size())
        ++impl_->current;
}

bool DataSet::eof() const {
    return impl_->current >= impl_->rows.size();
}

// Every key name is resolved before scanning, so an unknown field throws even when the data set is
// empty. The scan starts from the first row and stops at the first row where all keys match. When
// nothing matches, the position is left unchanged.
bool DataSet::locate(std::initializer_list<std::pair<std::string_view, Value>> keys) {
    auto& d = *impl_;
    d.requireActive();
    d.post();
    std::vector<std::pair<std::size_t, const Value*>> wanted;
    for (const auto& [name, value] : keys)
        wanted.emplace_back(d.columnIndex(name), &value);
    for (std::size_t i = 0; i < d.rows.size(); ++i) {
        bool match = true;
        for (const auto& [column, value] : wanted)
            match = match && SameValue(d.rows[i].values[column], *value);
        if (match) {
            d.current = i;
            return true;
        }
    }
    return false;
}

void DataSet::append() {
    auto& d = *impl_;
    d.requireActive();
    d.post();
    d.positionBeforeAppend = d.current;
    // The new row starts with a null in every column and an empty as-read copy.
    d.rows.push_back(Row{std::vector<Value>(d.names.size()), {}});
    d.current = d.rows.size() - 1;
    d.inserting = true;
}

void DataSet::post() {
    impl_->requireActive();
    impl_->post();
}

void DataSet::cancel() noexcept {
    impl_->cancel();
}

bool DataSet::inserting() const {
    return impl_->inserting;
}

void DataSet::remove() {
    auto& d = *impl_;
    d.requireActive();
    // A row that was never posted exists only in memory, so removing it just discards it and runs
    // no statement.
    if (d.inserting) {
        d.cancel();
        return;
    }
    if (d.current >= d.rows.size())
        throw EDatabaseError("No current row to delete" + d.tableSuffix());
    // The lock statement is optional. When present it runs before the delete and is bound from the
    // same row.
    if (!d.lock.sql().empty()) {
        d.bindRow(d.lock);
        d.lock.execute();
    }
    d.bindRow(d.remove);
    d.remove.execute();
    // After the erase, current names the row that followed the deleted one, or end of data if it
    // was the last.
    d.rows.erase(d.rows.begin() + static_cast<std::ptrdiff_t>(d.current));
}

Field DataSet::field(std::string_view name) const {
    auto& d = *impl_;
    d.requireActive();
    const std::size_t column = d.columnIndex(name);
    // At end of data, every column reads as null from the shared empty row instead of indexing
    // past the vector.
    if (d.current >= d.rows.size())
        return Field(&d.emptyRow[column], &d.names[column], d.booleans[column]);
    auto& value = d.rows[d.current].values[column];
    // The value is passed a second time only while an appended row is pending. Otherwise that
    // argument is null.
    return Field(&value, &d.names[column], d.booleans[column], d.inserting ? &value : nullptr);
}

}  // namespace zs::fb
