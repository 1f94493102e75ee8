/*
 * Reads an entire table ordered by one key column and answers lookups by key from memory. Opening
 * copies every row and builds a hash index from each key's text to its row position. locate moves
 * the current row to a key's position, and field reads a column of that row. No changes are
 * written back.
 */
#include "platform/FbKeyedTable.h"

#include <unordered_map>
#include <vector>

#include "platform/Errors.h"
#include "platform/FbInternal.h"

namespace zs::fb {

struct KeyedTable::Impl {
    Impl(Connection& connection, std::string table, std::string key, QueryOptions options)
        : tableName(std::move(table)),
          keyField(std::move(key)),
          query(connection, "select * from " + tableName + " order by " + keyField, options) {}

    std::string tableName;
    std::string keyField;
    Query query;
    bool active = false;
    std::vector<std::string> names;
    std::vector<std::string> upperNames;
    std::vector<bool> booleans;
    std::vector<std::vector<Value>> rows;
    std::vector<Value> emptyRow;
    // Maps a key's text, as produced by asString, to its index in rows. Lookups must therefore
    // pass the key in that same text form.
    std::unordered_map<std::string, std::size_t> byKey;
    // Set to 0 by open and changed only by a successful locate.
    std::size_t current = 0;

    std::size_t columnIndex(std::string_view name) const {
        const std::string upper = detail::Upper(name);
        for (std::size_t i = 0; i < upperNames.size(); ++i) {
            if (upperNames[i] == upper)
                return i;
        }
        throw EDatabaseError("Field " + std::string(name) + " not found (table " +
                             detail::Upper(tableName) + ")");
    }

    void open() {
        query.open();
        names = query.fieldNames();
        upperNames.clear();
        booleans.clear();
        for (std::size_t i = 0; i < names.size(); ++i) {
            upperNames.push_back(detail::Upper(names[i]));
            booleans.push_back(query.isBooleanField(i));
        }
        // The key column is resolved before any row is read, so a key field missing from the table
        // makes open throw.
        const std::size_t key = columnIndex(keyField);
        rows.clear();
        byKey.clear();
        for (; !query.eof(); query.next()) {
            rows.push_back(query.currentRow());
            // Keys are unique in the table; should one repeat, the first row in key order wins.
            byKey.emplace(query.field(key).asString(), rows.size() - 1);
        }
        query.close();
        emptyRow.assign(names.size(), Value());
        current = 0;
        active = true;
    }
};

KeyedTable::KeyedTable(Connection& connection, std::string tableName, std::string keyField,
                       QueryOptions options)
    : impl_(
          std::make_unique<Impl>(connection, std::move(tableName), std::move(keyField), options)) {}

KeyedTable::~KeyedTable() = default;
KeyedTable::KeyedTable(KeyedTable&&) noexcept = default;
KeyedTable& KeyedTable::operator=(KeyedTable&&) noexcept = default;

void KeyedTable::open() {
    impl_->open();
}

void KeyedTable::close() noexcept {
    impl_->query.close();
    impl_->rows.clear();
    impl_->byKey.clear();
    impl_->active = false;
}

bool KeyedTable::active() const {
    return impl_->active;
}

std::size_t KeyedTable::recordCount() const {
    return impl_->rows.size();
}

bool KeyedTable::locate(std::string_view key) {
    if (!impl_->active)
        throw EDatabaseError("The table " + detail::Upper(impl_->tableName) + " is not open");
    const auto found = impl_->byKey.find(std::string(key));
    if (found == impl_->byKey.end())
        return false;
    impl_->current = found->second;
    return true;
}

Field KeyedTable::field(std::string_view name) const {
    auto& d = *impl_;
    if (!d.active)
        throw EDatabaseError("The table " + detail::Upper(d.tableName) + " is not open");
    const std::size_t column = d.columnIndex(name);
    // An empty table reads as nulls through the shared empty row. Otherwise the row at current is
    // used, which is the first row until a locate succeeds.
    const auto& row = d.rows.empty() ? d.emptyRow : d.rows[d.current];
    return Field(&row[column], &d.names[column], d.booleans[column]);
}

}  // namespace zs::fb
