/*
 * Keeps three parallel vectors (reported names, upper-cased copies, Boolean flags) so one index
 * serves all three; lookup by name upper-cases both sides and searches linearly, throwing with the
 * table named.
 */
#include "platform/firebird/detail/FbColumns.h"

#include <algorithm>

#include "platform/run/Errors.h"
#include "platform/text/TextCodec.h"

namespace zs::fb {

void Columns::add(std::string name, bool boolean) {
    // Upper-case before the move below, which empties `name`.
    upperNames_.push_back(AsciiUpperCase(name));
    names_.push_back(std::move(name));
    booleans_.push_back(boolean);
}

void Columns::clear() noexcept {
    names_.clear();
    upperNames_.clear();
    booleans_.clear();
}

std::size_t Columns::index(std::string_view name, std::string_view table) const {
    // With duplicate names, the first column added wins.
    const auto found = std::find(upperNames_.begin(), upperNames_.end(), AsciiUpperCase(name));
    if (found == upperNames_.end())
        throw EDatabaseError("Feld " + std::string(name) + " nicht gefunden" + TableSuffix(table));
    return static_cast<std::size_t>(found - upperNames_.begin());
}

std::string TableSuffix(std::string_view table) {
    return table.empty() ? std::string() : " (Tabelle " + std::string(table) + ")";
}

}  // namespace zs::fb
