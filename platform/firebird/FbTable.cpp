/*
 * Reads a table's rows, optionally filtered and ordered, through one selecting Query. It changes
 * or deletes the current row by its primary key with separate UPDATE and DELETE queries. Each row
 * is copied out of the cursor into Impl::row, so Fields read the copy and a posted change shows
 * there at once. With inline texts on, the first open reads the column list from the catalogue and
 * selects each text blob as a short text plus a long form; takeRow folds the long form back. The
 * primary key is read from the catalogue on first need and kept.
 */
#include "platform/firebird/FbTable.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/firebird/FbConnection.h"
#include "platform/firebird/detail/FbValue.h"
#include "platform/run/Errors.h"
#include "platform/text/TextCodec.h"

namespace zs::fb {
namespace {

// Names the long form of a text read inline; no column of the suite is named so.
constexpr const char* kLongForm = "ZS$LANG$";

}  // namespace

struct Table::Impl {
    Connection& connection;
    std::string tableName;
    std::string filter;
    QueryOptions options;
    // Before the selection, which is made from them.
    std::string order;
    bool inlineTexts = false;
    /// The table's columns as the selection names them, once looked up for inline texts.
    std::string columnList;
    /// Per text blob column read inline: its position and that of its long form.
    std::vector<std::pair<std::size_t, std::size_t>> inlinePairs;
    Query select;
    /// The current row, kept apart from the cursor so that a saved change shows in it.
    std::vector<Value> row;
    std::vector<std::string> keyColumns;
    std::unique_ptr<Query> remove;
    std::unique_ptr<Query> update;
    std::string updateColumn;

    Impl(Connection& c, std::string t, const std::string& f, QueryOptions o)
        : connection(c),
          tableName(std::move(t)),
          filter(f),
          options(o),
          select(c, selection(), o) {}

    // Table T, filter A = 1 and order B give "select * from T where A = 1 order by B". A column
    // list, once built, replaces the star.
    std::string selection() const {
        return "select " + (columnList.empty() ? std::string("*") : columnList) + " from " +
               tableName + (filter.empty() ? "" : " where " + filter) +
               (order.empty() ? "" : " order by " + order);
    }

    // Names every column, each text blob as its short text and its long form.
    void listColumns() {
        // Columns come in catalogue position order, so the list keeps the table's column order.
        Query q(connection,
                "SELECT TRIM(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, f.RDB$FIELD_SUB_TYPE "
                "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = "
                "rf.RDB$FIELD_SOURCE WHERE rf.RDB$RELATION_NAME = :TABLENAME "
                "ORDER BY rf.RDB$FIELD_POSITION");
        // Unquoted names are stored upper-case in the catalogue, so a table name given in lower
        // case still matches.
        q.setString("TABLENAME", AsciiUpperCase(tableName));
        constexpr std::int64_t kBlob = 261;
        std::string list;
        std::size_t n = 0;
        for (q.open(); !q.eof(); q.next()) {
            const std::string name = q.field(std::size_t{0}).asString();
            // Type kBlob with subtype 1 marks a text blob.
            const bool text = q.field(std::size_t{1}).asInteger() == kBlob &&
                              !q.field(std::size_t{2}).isNull() &&
                              q.field(std::size_t{2}).asInteger() == 1;
            if (!list.empty())
                list += ", ";
            // Each text blob gets the next numbered long-form alias. For columns ID and NOTE,
            // where NOTE is the first text blob, the list reads "ID", followed by the two
            // InlineTextColumns items for "NOTE" with the alias "ZS$LANG$0".
            list += text ? InlineTextColumns(QuotedName(name),
                                             QuotedName(kLongForm + std::to_string(n++)))
                         : QuotedName(name);
        }
        q.close();
        columnList = list;
    }

    // After the selection was prepared: where each inline text and its long form stand.
    void findInlinePairs() {
        inlinePairs.clear();
        const Columns& columns = select.columns();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::string& name = columns.name(i);
            if (!name.starts_with(kLongForm))
                continue;
            // The long form follows its short text directly.
            inlinePairs.emplace_back(i - 1, i);
        }
    }

    void requireActive() const {
        if (!select.active())
            throw EDatabaseError("Die Datenmenge ist nicht geöffnet" +
                                 TableSuffix(select.tableName()));
    }

    // Copies the cursor's row, or NULLs past the last one.
    void takeRow() {
        // At eof the row becomes all NULL, sized to the columns. A non-NULL long form then
        // overwrites its short text, so a long text is also found under the column's own name.
        if (select.eof())
            row.assign(select.columns().size(), Value());
        else
            row = select.currentRow();
        for (const auto& [text, longForm] : inlinePairs)
            if (!row[longForm].isNull())
                row[text] = row[longForm];
    }

    // Appends the key columns in index-segment order. Both callers call this only while keyColumns
    // is empty, so columns are never listed twice.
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
            throw EDatabaseError("Tabelle " + tableName +
                                 " hat keinen Primärschlüssel; ihre Zeilen können nicht einzeln "
                                 "geändert oder gelöscht werden");
    }

    // Key columns A and B give "A" = :K0 AND "B" = :K1. bindKey fills K0 and K1 in the same order.
    std::string keyCondition() const {
        std::string where;
        for (std::size_t i = 0; i < keyColumns.size(); ++i) {
            if (i > 0)
                where += " AND ";
            where += QuotedName(keyColumns[i]) + " = :K" + std::to_string(i);
        }
        return where;
    }

    std::size_t columnIndex(std::string_view name) const {
        return select.columns().index(name, select.tableName());
    }

    // A change or a deletion addresses the current row by its key.
    void requireCurrentRow() {
        requireActive();
        if (select.eof())
            throw EDatabaseError("Tabelle " + tableName + " hat keinen aktuellen Datensatz");
        // The key is read only when a row is first changed or deleted, not at open.
        if (keyColumns.empty())
            findKey();
    }

    // Key values come from the cached row, so after setAndPost changed a key column, the new value
    // addresses the row.
    void bindKey(Query& q) const {
        for (std::size_t i = 0; i < keyColumns.size(); ++i)
            q.setValue("K" + std::to_string(i), row[columnIndex(keyColumns[i])]);
    }
};

Table::Table(Connection& connection, std::string tableName, std::string filter,
             QueryOptions options)
    : impl_(std::make_unique<Impl>(connection, std::move(tableName), filter, options)) {}

Table::~Table() = default;
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;

// setSql closes a running selection, so an open table must be opened again for the new order to
// apply.
void Table::orderBy(const std::string& columns) {
    impl_->order = columns;
    impl_->select.setSql(impl_->selection());
}

// Takes effect at the next open.
void Table::readShortTextsInline() {
    impl_->inlineTexts = true;
}

void Table::open() {
    Impl& t = *impl_;
    // The column list is kept once built, so the catalogue is read on the first open only.
    if (t.inlineTexts && t.columnList.empty()) {
        t.listColumns();
        t.select.setSql(t.selection());
    }
    t.select.open();
    // Inline pairs are found after open, because the column names are known only once the
    // selection is prepared.
    if (t.inlineTexts)
        t.findInlinePairs();
    t.takeRow();
}

const std::vector<std::string>& Table::primaryKey() {
    if (impl_->keyColumns.empty())
        impl_->findKey();
    return impl_->keyColumns;
}

void Table::close() noexcept {
    impl_->select.close();
    impl_->row.clear();
}

bool Table::active() const {
    return impl_->select.active();
}

bool Table::eof() const {
    // A closed table counts as at eof.
    return !active() || impl_->select.eof();
}

void Table::next() {
    impl_->requireActive();
    if (impl_->select.eof())
        return;
    impl_->select.next();
    impl_->takeRow();
}

Field Table::field(std::string_view name) const {
    const Impl& t = *impl_;
    t.requireActive();
    const std::size_t column = t.columnIndex(name);
    const Columns& columns = t.select.columns();
    return Field(&t.row[column], &columns.name(column), columns.boolean(column));
}

// The UPDATE for one column is kept and reused while that column is posted again; posting another
// column replaces it. The query carries the table's options, and the cached row is set the same
// way, so under emptyStringAsNull an empty text reads NULL in both.
void Table::setAndPost(std::string_view name, const std::string& value) {
    Impl& t = *impl_;
    t.requireActive();
    const std::size_t column = t.columnIndex(name);
    t.requireCurrentRow();
    const std::string& columnName = t.select.columns().name(column);
    if (!t.update || t.updateColumn != columnName) {
        t.update =
            std::make_unique<Query>(t.connection,
                                    "UPDATE " + t.tableName + " SET " + QuotedName(columnName) +
                                        " = :NEWVALUE WHERE " + t.keyCondition(),
                                    t.options);
        t.updateColumn = columnName;
    }
    t.update->setString("NEWVALUE", value);
    t.bindKey(*t.update);
    t.update->execute();
    t.row[column] =
        value.empty() && t.options.emptyStringAsNull ? Value::null() : Value::text(value);
}

// The DELETE is built on the first removal and reused. The cached row is left as it was, so the
// deleted row's values stay readable until next.
bool Table::remove() {
    Impl& t = *impl_;
    t.requireCurrentRow();
    // The key comes back from the row deleted, and NULL, which no key holds, when none was.
    if (!t.remove)
        t.remove = std::make_unique<Query>(t.connection, "DELETE FROM " + t.tableName + " WHERE " +
                                                             t.keyCondition() + " RETURNING " +
                                                             QuotedName(t.keyColumns.front()));
    t.bindKey(*t.remove);
    t.remove->execute();
    return !t.remove->currentRow().front().isNull();
}

}  // namespace zs::fb
