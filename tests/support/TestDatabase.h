#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zs::fb {
class Connection;
}

namespace zs::test {

/// A fresh embedded database holding the suite's tables (tests/sql/schema.sql), copied from a
/// template that is built once per test program; the file is removed with the object.
class TestDatabase {
  public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& path() const { return path_; }

    /// Sets up `connection` for this database (embedded engine).
    void configure(fb::Connection& connection) const;

    /// Runs one or more statements, each ended by ';' at the end of a line, on a private
    /// attachment, committed, detached again (so another process may open the file after).
    void exec(std::string_view sql) const;

    /// Rows of a selection as texts (UTF-8); NULL reads "<NULL>". Private attachment as above.
    std::vector<std::vector<std::string>> rows(std::string_view select) const;

    /// The single value of a selection (first column of the first row), as in `rows`.
    std::string value(std::string_view select) const;

  private:
    std::string path_;
};

}  // namespace zs::test
