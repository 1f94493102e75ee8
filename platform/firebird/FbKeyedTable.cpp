/*
 * Loads a whole table once through a Query into a RowBuffer, then maps each row's key text to its
 * row index. Locate is therefore a hash lookup followed by a move of the buffer's position. The
 * key column's index is resolved after loading, from the loaded columns.
 */
#include "platform/firebird/FbKeyedTable.h"

#include <unordered_map>

#include "platform/firebird/detail/FbRowBuffer.h"
#include "platform/run/Errors.h"

namespace zs::fb {

struct KeyedTable::Impl {
    Impl(Connection& connection, const std::string& table, std::string key, QueryOptions options)
        : keyField(std::move(key)),
          query(connection, "select * from " + table + " order by " + keyField, options),
          buffer(query.tableName()) {}

    std::string keyField;
    Query query;
    RowBuffer buffer;
    std::unordered_map<std::string, std::size_t> byKey;

    // The map is rebuilt from scratch so it matches the rows just loaded. Keys are compared by
    // their text form, so an integer key 42 is found by "42".
    void open() {
        byKey.clear();
        buffer.load(query, false);
        const std::size_t key = buffer.columnIndex(keyField);
        const auto& rows = buffer.rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Keys are unique in the table; should one repeat, the first row in key order wins.
            const Field field(&rows[i].values[key], &buffer.columns().name(key), false);
            byKey.emplace(field.asString(), i);
        }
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
    impl_->buffer.clear();
    impl_->byKey.clear();
}

bool KeyedTable::active() const {
    return impl_->buffer.active();
}

std::size_t KeyedTable::recordCount() const {
    return impl_->buffer.rows().size();
}

bool KeyedTable::locate(std::string_view key) {
    impl_->buffer.requireActive();
    // The copy to std::string is needed because this map offers no lookup by string_view.
    // requireActive above makes a closed table throw rather than report a miss.
    const auto found = impl_->byKey.find(std::string(key));
    if (found == impl_->byKey.end())
        return false;
    impl_->buffer.moveTo(found->second);
    return true;
}

Field KeyedTable::field(std::string_view name) const {
    return impl_->buffer.field(name);
}

}  // namespace zs::fb
