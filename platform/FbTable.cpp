#include "platform/FbTable.h"

#include <vector>

#include "platform/Errors.h"
#include "platform/FbConnection.h"
#include "platform/TextCodec.h"

namespace zs::fb {
namespace {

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
    std::string filter;
    QueryOptions options;
    std::vector<std::string> names;
    std::vector<std::vector<Value>> rows;
    std::size_t current = 0;
    bool active = false;
    std::vector<std::string> keyColumns;
    std::unique_ptr<Query> remove;
    std::unique_ptr<Query> update;
    std::string updateColumn;

    Impl(Connection& c, std::string t, std::string f, QueryOptions o)
        : connection(c), tableName(std::move(t)), filter(std::move(f)), options(o) {}

    void FindKey() {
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

    std::string KeyCondition() const {
        std::string where;
        for (std::size_t i = 0; i < keyColumns.size(); ++i) {
            if (i > 0)
                where += " AND ";
            where += Quoted(keyColumns[i]) + " = :K" + std::to_string(i);
        }
        return where;
    }

    void BindKey(Query& q) const {
        for (std::size_t i = 0; i < keyColumns.size(); ++i)
            q.setValue("K" + std::to_string(i), CurrentValue(keyColumns[i]));
    }

    std::size_t ColumnIndex(std::string_view name) const {
        const std::string upper = AsciiUpperCase(name);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (AsciiUpperCase(names[i]) == upper)
                return i;
        throw EDatabaseError("Field '" + std::string(name) + "' not found in table " + tableName);
    }

    const Value& CurrentValue(std::string_view name) const {
        if (current >= rows.size())
            throw EDatabaseError("Table " + tableName + " has no current row");
        return rows[current][ColumnIndex(name)];
    }
};

Table::Table(Connection& connection, std::string tableName, std::string filter,
             QueryOptions options)
    : impl_(std::make_unique<Impl>(connection, std::move(tableName), std::move(filter), options)) {}

Table::~Table() = default;
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;

void Table::open() {
    Impl& t = *impl_;
    close();
    Query select(t.connection,
                 "select * from " + t.tableName + (t.filter.empty() ? "" : " where " + t.filter),
                 t.options);
    select.open();
    for (std::size_t i = 0; i < select.fieldCount(); ++i)
        t.names.push_back(select.field(i).name());
    for (; !select.eof(); select.next()) {
        std::vector<Value> row;
        row.reserve(t.names.size());
        for (std::size_t i = 0; i < t.names.size(); ++i)
            row.push_back(select.field(i).value());
        t.rows.push_back(std::move(row));
    }
    select.close();
    t.current = 0;
    t.active = true;
}

void Table::close() noexcept {
    impl_->rows.clear();
    impl_->names.clear();
    impl_->current = 0;
    impl_->active = false;
}

bool Table::active() const {
    return impl_->active;
}
bool Table::eof() const {
    return impl_->current >= impl_->rows.size();
}

void Table::next() {
    if (!eof())
        ++impl_->current;
}

Field Table::field(std::string_view name) const {
    const std::size_t i = impl_->ColumnIndex(name);
    return Field(&impl_->CurrentValue(name), &impl_->names[i], false);
}

void Table::setAndPost(std::string_view name, const std::string& value) {
    Impl& t = *impl_;
    const std::size_t column = t.ColumnIndex(name);
    if (t.keyColumns.empty())
        t.FindKey();
    if (!t.update || t.updateColumn != t.names[column]) {
        t.update =
            std::make_unique<Query>(t.connection,
                                    "UPDATE " + t.tableName + " SET " + Quoted(t.names[column]) +
                                        " = :NEWVALUE WHERE " + t.KeyCondition(),
                                    t.options);
        t.updateColumn = t.names[column];
    }
    t.update->setString("NEWVALUE", value);
    t.BindKey(*t.update);
    t.update->execute();
    t.rows[t.current][column] =
        value.empty() && t.options.emptyStringAsNull ? Value::null() : Value::text(value);
}

void Table::remove() {
    Impl& t = *impl_;
    if (t.keyColumns.empty())
        t.FindKey();
    if (!t.remove)
        t.remove = std::make_unique<Query>(
            t.connection, "DELETE FROM " + t.tableName + " WHERE " + t.KeyCondition());
    t.BindKey(*t.remove);
    t.remove->execute();
    // The row is gone from the database; moving on is the same as leaving it behind.
    ++t.current;
}

}  // namespace zs::fb
