/*
 * Keeps a selection's rows in memory through RowBuffer and writes changes with separate Query
 * objects for insert, refresh, lock and delete, all bound from the current row. An appended row
 * stays pending in Impl until post(), which open, refresh, first, next, locate and append each run
 * first. Posting either runs insert and then refresh, or, while collecting, only copies the values
 * into `collected`. cancel drops a pending row and returns near the position held before append,
 * and remove locks, deletes and then erases the current row.
 */
#include "platform/firebird/FbDataSet.h"

#include <algorithm>
#include <vector>

#include "platform/firebird/detail/FbRowBuffer.h"
#include "platform/run/Errors.h"

namespace zs::fb {
namespace {

// Values of any of these four kinds are compared with each other as numbers in SameValue.
bool IsNumeric(const Value& v) {
    const auto& s = v.storage();
    return std::holds_alternative<std::int64_t>(s) || std::holds_alternative<double>(s) ||
           std::holds_alternative<DateTimeValue>(s) || std::holds_alternative<bool>(s);
}

std::string TextOf(const Value& v) {
    // The Field only borrows the value and the name, so the name is static and outlives each call.
    static const std::string name;
    return Field(&v, &name, false).asString();
}

double NumberOf(const Value& v) {
    static const std::string name;
    return Field(&v, &name, false).asFloat();
}

// NULL equals only NULL. Two numeric kinds compare as doubles, so an integer 2 equals a double
// 2.0. Every other pair compares by its text.
bool SameValue(const Value& a, const Value& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (IsNumeric(a) && IsNumeric(b))
        return NumberOf(a) == NumberOf(b);
    return TextOf(a) == TextOf(b);
}

}  // namespace

struct DataSet::Impl {
    // Members are initialised in declaration order, so `select` exists before `buffer` reads its
    // table name.
    Impl(Connection& connection, DataSetSql sql, QueryOptions o)
        : options(o),
          select(connection, std::move(sql.select), o),
          insert(connection, std::move(sql.insert), o),
          refreshRow(connection, std::move(sql.refresh), o),
          lock(connection, std::move(sql.lock), o),
          remove(connection, std::move(sql.remove), o),
          buffer(select.tableName()) {}

    QueryOptions options;
    Query select;
    Query insert;
    Query refreshRow;
    Query lock;
    Query remove;
    RowBuffer buffer;
    // True from append until post succeeds or cancel runs; the appended row is then the current
    // row.
    bool inserting = false;
    // Where cancel returns to.
    std::size_t positionBeforeAppend = 0;
    bool collecting = false;
    std::vector<std::vector<Value>> collected;

    void open() {
        if (inserting)
            post();
        collected.clear();
        // The pending row was posted just above, so reloading the buffer cannot lose it.
        buffer.load(select, true);
    }

    // Sets every parameter of `statement` from the current row: `:COL` from its value now,
    // `:Old_COL` from its value as read.
    void bindRow(Query& statement) {
        const RowBuffer::Row& row = buffer.currentRow();
        for (const auto& param : statement.paramNames()) {
            const bool old = param.starts_with("OLD_");
            // Removing the four-letter prefix maps OLD_NAME to column NAME, bound with the value
            // as read.
            const std::size_t column = buffer.columnIndex(old ? param.substr(4) : param);
            statement.setValue(param, old ? row.original[column] : row.values[column]);
        }
    }

    void post() {
        // Without an appended row, posting does nothing.
        if (!inserting)
            return;
        RowBuffer::Row& row = buffer.currentRow();
        // Empty texts become NULL before the row is stored or collected.
        if (options.emptyStringAsNull) {
            for (auto& v : row.values) {
                if (const auto* text = std::get_if<std::string>(&v.storage());
                    text && text->empty())
                    v = Value();
            }
        }
        if (collecting) {
            collected.push_back(row.values);
        } else {
            bindRow(insert);
            insert.execute();
        }
        // Cleared only after the insert succeeded: if it throws, the row stays appended for the
        // caller to cancel.
        inserting = false;
        // The stored values become the originals, so later OLD_ parameters see what the database
        // holds.
        row.original = row.values;
        if (!collecting && !refreshRow.sql().empty())
            reread(row);
    }

    // Takes the stored row back as the database holds it (defaults, triggers, rounding).
    void reread(RowBuffer::Row& row) {
        bindRow(refreshRow);
        refreshRow.open();
        // When the refresh returns no row, the row keeps the values as posted.
        if (!refreshRow.eof()) {
            const auto& fresh = refreshRow.currentRow();
            const auto& freshColumns = refreshRow.columns();
            for (std::size_t i = 0; i < freshColumns.size(); ++i)
                row.values[buffer.columnIndex(freshColumns.name(i))] = fresh[i];
            row.original = row.values;
        }
        refreshRow.close();
    }

    void cancel() noexcept {
        if (!inserting)
            return;
        buffer.eraseCurrent();
        // Clamped, since erasing shrank the rows. For example, an empty set at position 0 appends
        // (one row), cancels (no rows) and moves to min(0, 0) = 0.
        buffer.moveTo(std::min(positionBeforeAppend, buffer.rows().size()));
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
    impl_->buffer.requireActive();
    impl_->open();
}

void DataSet::close() noexcept {
    // A pending row is discarded, not stored, when closing.
    impl_->cancel();
    impl_->select.close();
    impl_->buffer.clear();
}

bool DataSet::active() const {
    return impl_->buffer.active();
}

// Counts an appended, unposted row too, since it sits in the buffer until cancel erases it.
std::size_t DataSet::recordCount() const {
    return impl_->buffer.rows().size();
}

void DataSet::first() {
    impl_->buffer.requireActive();
    impl_->post();
    impl_->buffer.moveTo(0);
}

void DataSet::next() {
    auto& buffer = impl_->buffer;
    buffer.requireActive();
    impl_->post();
    // At the end the position stays.
    if (!buffer.eof())
        buffer.moveTo(buffer.position() + 1);
}

bool DataSet::eof() const {
    return impl_->buffer.eof();
}

bool DataSet::locate(std::initializer_list<std::pair<std::string_view, Value>> keys) {
    auto& d = *impl_;
    d.buffer.requireActive();
    d.post();
    std::vector<std::pair<std::size_t, const Value*>> wanted;
    // Names are resolved to columns once, before the scan; the value pointers stay valid for the
    // call.
    for (const auto& [name, value] : keys)
        wanted.emplace_back(d.buffer.columnIndex(name), &value);
    const auto& rows = d.buffer.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        bool match = true;
        for (const auto& [column, value] : wanted)
            match = match && SameValue(rows[i].values[column], *value);
        // The first matching row in buffer order wins.
        if (match) {
            d.buffer.moveTo(i);
            return true;
        }
    }
    return false;
}

void DataSet::append() {
    auto& d = *impl_;
    d.buffer.requireActive();
    d.post();
    d.positionBeforeAppend = d.buffer.position();
    d.buffer.append();
    d.inserting = true;
}

void DataSet::post() {
    impl_->buffer.requireActive();
    impl_->post();
}

void DataSet::cancel() noexcept {
    impl_->cancel();
}

void DataSet::collectInserts(bool on) noexcept {
    // A pending row is dropped so that switching modes neither inserts nor collects it.
    impl_->cancel();
    impl_->collecting = on;
    impl_->collected.clear();
}

const std::vector<std::vector<Value>>& DataSet::collected() const {
    return impl_->collected;
}

std::size_t DataSet::columnIndex(std::string_view name) const {
    return impl_->buffer.columnIndex(name);
}

bool DataSet::inserting() const {
    return impl_->inserting;
}

void DataSet::remove() {
    auto& d = *impl_;
    d.buffer.requireActive();
    // A row that was never stored is only discarded; no statement runs.
    if (d.inserting) {
        d.cancel();
        return;
    }
    if (d.buffer.eof())
        throw EDatabaseError("Kein aktueller Datensatz zum Löschen" +
                             TableSuffix(d.buffer.table()));
    // A deletion would have to be written before the collected rows, which the caller writes.
    if (d.collecting)
        throw EDatabaseError("Beim Sammeln wird kein Datensatz gelöscht" +
                             TableSuffix(d.buffer.table()));
    if (!d.lock.sql().empty()) {
        d.bindRow(d.lock);
        d.lock.execute();
    }
    d.bindRow(d.remove);
    d.remove.execute();
    // Erased only after the delete succeeded; if lock or delete throws, the row stays current.
    d.buffer.eraseCurrent();
}

Field DataSet::field(std::string_view name) const {
    // The inserting flag lets the field be written only on a pending appended row.
    return impl_->buffer.field(name, impl_->inserting);
}

}  // namespace zs::fb
