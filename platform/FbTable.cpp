/*
 * Keeps the rows of one table that pass a filter in a row buffer loaded from a select query, and
 * writes a single-column change or a deletion of the current row back through UPDATE and DELETE
 * statements that address the row by its primary key. The key columns are read from the database's
 * system tables on the first change or deletion and then cached in Impl. The delete statement and
 * the update statement for the most recently written column are cached there too. Walking and
 * reading fields go straight to the buffer; setAndPost and remove need an opened table that is not
 * at its end.
 */
#include "platform/FbTable.h"

#include <vector>

#include "platform/Errors.h"
#include "platform/FbConnection.h"
#include "platform/FbRowBuffer.h"
#include "platform/TextCodec.h"

namespace zs::fb {
namespace {

// Wraps the name in double quotes and doubles any quote inside it, e.g. ab"c becomes "ab""c", so a
// column name reaches the SQL exactly as stored, case included.
std::string Quoted(const std::string& identifier) {
    std::string q = "\"";
    for (char c : identifier) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + "\"";
}

}  // namespace

struct Table::Impl {
    Connection& connection;
    std::string tableName;
    QueryOptions options;
    Query select;
    RowBuffer buffer;
    std::vector<std::string> keyColumns;
    std::unique_ptr<Query> remove;
    std::unique_ptr<Query> update;
    std::string updateColumn;

    // The filter is pasted into the select text as it stands, and an empty filter selects every
    // row. The buffer is built from select.tableName(), which works only because select is
    // declared before buffer; reordering the fields would read a query not yet constructed.
    Impl(Connection& c, std::string t, const std::string& filter, QueryOptions o)
        : connection(c),
          tableName(std::move(t)),
          options(o),
          select(c, "select * from " + tableName + (filter.empty() ? "" : " where " + filter), o),
          buffer(select.tableName()) {}

    // Lists the primary-key columns in index position order, matching the relation name in upper
    // case. When none are found it throws and leaves keyColumns empty, so the next change or
    // deletion looks again.
    void findKey() {
        Query q(
            connection,
            "SELECT TRIM(s.RDB$FIELD_NAME) AS NAME FROM RDB$RELATION_CONSTRAINTS rc "
            "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME "
            "WHERE rc.RDB$RELATION_NAME = :TABLENAME AND rc.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
            "ORDER BY s.RDB$FIELD_POSITION");
        q.setString("TABLENAME", AsciiUpperCase(tableName));
        for (q.open(); !q.eof(); q.next())
            keyColumns.push_back(q.field(std::size_t{0}).asString());
        q.close();
        if (keyColumns.empty())
            throw EDatabaseError("Table " + tableName +
                                 " has no primary key; its rows cannot be "
                                 "changed or deleted one by one");
    }

    // Numbers the parameters by key position, e.g. keys ID and NR give "ID" = :K0 AND "NR" = :K1;
    // bindKey must use the same numbering.
    std::string keyCondition() const {
        std::string where;
        for (std::size_t i = 0; i < keyColumns.size(); ++i) {
            if (i > 0)
                where += " AND ";
            where += Quoted(keyColumns[i]) + " = :K" + std::to_string(i);
        }
        return where;
    }

    // The current row, which a change or a deletion addresses by its key.
    RowBuffer::Row& currentRow() {
        // Checked before eof so that a closed table reports being inactive rather than having no
        // current row.
        buffer.requireActive();
        if (buffer.eof())
            throw EDatabaseError("Table " + tableName + " has no current row");
        // The catalogue lookup happens lazily, only once a row is to be addressed, so reading a
        // table without a primary key still works.
        if (keyColumns.empty())
            findKey();
        return buffer.currentRow();
    }

    // Key values come from the row as it was loaded, so the statement finds the database row the
    // buffer shows.
    void bindKey(Query& q, const RowBuffer::Row& row) const {
        for (std::size_t i = 0; i < keyColumns.size(); ++i)
            q.setValue("K" + std::to_string(i), row.values[buffer.columnIndex(keyColumns[i])]);
    }
};

Table::Table(Connection& connection, std::string tableName, std::string filter,
             QueryOptions options)
    : impl_(std::make_unique<Impl>(connection, std::move(tableName), filter, options)) {}

Table::~Table() = default;
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;

void Table::open() {
    impl_->buffer.load(impl_->select, false);
}

void Table::close() noexcept {
    impl_->buffer.clear();
}

bool Table::active() const {
    return impl_->buffer.active();
}

bool Table::eof() const {
    return impl_->buffer.eof();
}

void Table::next() {
    // At the end this does nothing, so repeated calls never move past the last position.
    if (!eof())
        impl_->buffer.moveTo(impl_->buffer.position() + 1);
}

Field Table::field(std::string_view name) const {
    return impl_->buffer.field(name);
}

void Table::setAndPost(std::string_view name, const std::string& value) {
    Impl& t = *impl_;
    const std::size_t column = t.buffer.columnIndex(name);
    RowBuffer::Row& row = t.currentRow();
    const std::string& columnName = t.buffer.columns().name(column);
    // The statement is rebuilt only when the column differs from the last one, so alternating
    // between two columns prepares a new statement on every call.
    if (!t.update || t.updateColumn != columnName) {
        t.update = std::make_unique<Query>(t.connection,
                                           "UPDATE " + t.tableName + " SET " + Quoted(columnName) +
                                               " = :NEWVALUE WHERE " + t.keyCondition(),
                                           t.options);
        t.updateColumn = columnName;
    }
    t.update->setString("NEWVALUE", value);
    t.bindKey(*t.update, row);
    t.update->execute();
    // Mirrors what was written into the cached row, applying the options' empty-to-NULL rule, so
    // field() shows the new value without reopening.
    row.values[column] =
        value.empty() && t.options.emptyStringAsNull ? Value::null() : Value::text(value);
}

void Table::remove() {
    Impl& t = *impl_;
    const RowBuffer::Row& row = t.currentRow();
    // Prepared once per table and reused for every later deletion.
    if (!t.remove)
        t.remove = std::make_unique<Query>(
            t.connection, "DELETE FROM " + t.tableName + " WHERE " + t.keyCondition());
    t.bindKey(*t.remove, row);
    t.remove->execute();
    // The row is gone from the database; moving on is the same as leaving it behind, and
    // cheaper than taking it out of the middle of a long list.
    t.buffer.moveTo(t.buffer.position() + 1);
}

}  // namespace zs::fb
