#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zs::fb {

/// The columns of a result: their names as the database reports them (aliases), found by name
/// without regard to case, and whether each reads as a Boolean.
class Columns {
  public:
    void add(std::string name, bool boolean);
    void clear() noexcept;

    std::size_t size() const { return names_.size(); }
    const std::string& name(std::size_t index) const { return names_[index]; }
    bool boolean(std::size_t index) const { return booleans_[index]; }

    /// The position of the column `name` (any case); EDatabaseError naming the column and the
    /// table when there is none.
    std::size_t index(std::string_view name, std::string_view table) const;

  private:
    std::vector<std::string> names_;
    std::vector<std::string> upperNames_;
    std::vector<bool> booleans_;
};

/// " (table NAME)" for the end of an error message, or nothing when the table is unknown.
std::string TableSuffix(std::string_view table);

}  // namespace zs::fb
