#pragma once

#include <memory>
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
    /// The same, in the directory `directory` (e.g. a small file system of the test's own).
    explicit TestDatabase(const std::string& directory);
    /// A fresh database with the suite's tables on the private Firebird server that
    /// ZEITSYNC_TEST_SERVER_DB names ("host/port:path", as tools/firebird-server.sh start prints
    /// it), beside that database; nullptr when no server is named.
    static std::unique_ptr<TestDatabase> OnTestServer();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& path() const { return path_; }

    /// Sets up `connection` for this database (embedded engine, or the server).
    void configure(fb::Connection& connection) const;
    /// A firmen.ini whose section CONNECTION1 opens this database.
    std::string firmenIni() const;

    /// Runs one or more statements, each ended by ';' at the end of a line, on a private
    /// attachment, committed, detached again (so another process may open the file after).
    void exec(std::string_view sql) const;

    /// Rows of a selection as texts (UTF-8); NULL reads "<NULL>". Private attachment as above.
    std::vector<std::vector<std::string>> rows(std::string_view select) const;

    /// The single value of a selection (first column of the first row), as in `rows`.
    std::string value(std::string_view select) const;

  private:
    struct OnServer {};
    TestDatabase(OnServer, std::string host, std::string port, std::string path);

    std::string path_;
    std::string host_;  ///< empty for an embedded database
    std::string port_;
};

}  // namespace zs::test
