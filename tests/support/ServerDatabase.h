#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zs::fb {
class Connection;
}

namespace zs::test {

/// A fresh database with the suite's tables (tests/sql/schema.sql) on the private Firebird
/// server the test run started (ZEITSYNC_TEST_SERVER_DB, "host/port:path", as
/// tools/firebird-server.sh start prints it), created by the program's server user beside the
/// server's own test database and removed with the object.
class ServerDatabase {
  public:
    /// Empty when a server is there; else why not (for GTEST_SKIP).
    static std::string Unavailable();
    /// The server's process id (ZEITSYNC_TEST_SERVER_PID), for tests that stop it; 0 if unknown.
    static int ServerPid();

    ServerDatabase();
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    const std::string& host() const { return host_; }
    const std::string& port() const { return port_; }
    /// The file on the server.
    const std::string& path() const { return path_; }
    /// "[CONNECTION<n>]" that opens it through the server, under the host name `host`.
    std::string FirmenIni(const std::string& host, int connectionNumber = 1) const;

    /// Sets up `connection` for this database, as the program's server user.
    void configure(fb::Connection& connection) const;
    /// Runs statements (each ended by ';' at a line end), committed.
    void exec(std::string_view sql) const;
    /// The single value of a selection, as text; NULL reads "<NULL>".
    std::string value(std::string_view select) const;

  private:
    std::string host_;
    std::string port_;
    std::string path_;
};

/// Stops the private server's process (SIGSTOP) for the life of the object: it accepts
/// connections and answers nothing, as a server that hangs. Continued (SIGCONT) at the end,
/// also when a test fails.
class StoppedServer {
  public:
    explicit StoppedServer(int pid);
    ~StoppedServer();
    StoppedServer(const StoppedServer&) = delete;
    StoppedServer& operator=(const StoppedServer&) = delete;
    void Continue();

  private:
    int pid_;
    bool stopped_ = true;
};

}  // namespace zs::test
