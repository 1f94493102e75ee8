#pragma once

#include <memory>
#include <string>

namespace zs::fb {

/// One attachment to a Firebird database, configured first and connected explicitly.
///
/// How a connection reaches its database.
enum class Engine {
    /// A database server: `server()` on `port()`, or the one on this machine when no server is
    /// named. Never the engine in this process.
    Server,
    /// The engine in this process opens the database file itself.
    Embedded,
};

/// Character set ISO8859_1, SQL dialect 3. While connected, one transaction with autocommit
/// runs for the attachment, so every statement, stored row and deleted row is committed as it
/// completes; `disconnect()` ends it with a hard commit. Work that must succeed or fail as a
/// whole runs in an fb::Transaction instead, while that is active. Not copyable or movable:
/// queries keep a reference to their connection.
class Connection {
  public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setDatabase(std::string database);
    void setServer(std::string server);
    void setPort(std::string port);
    /// Server unless set.
    void setEngine(Engine engine);
    void setUserName(std::string user);
    void setPassword(std::string password);
    /// Seconds a statement waits for a row that another attachment holds before it fails with
    /// a lock time-out (10 unless set); takes effect at the next connect.
    void setLockTimeout(int seconds);
    /// Seconds a connect waits for a database server to answer (30 unless set); a server that
    /// accepts the connection and then says nothing must not hold the run.
    void setConnectTimeout(int seconds);

    const std::string& database() const;
    const std::string& server() const;
    const std::string& port() const;
    Engine engine() const;
    const std::string& userName() const;
    int connectTimeout() const;

    /// Attaches and starts the autocommit transaction. Throws EFirebirdError with Firebird's
    /// message (the file it could not open, refused credentials, ...).
    void connect();
    /// How a new database file is laid out.
    struct CreateOptions {
        unsigned pageSize = 8192;
        /// Off spares the disk sync of every commit: for databases that may be lost, such as
        /// those of tests.
        bool forcedWrites = true;
    };
    /// Creates the configured database (character set ISO8859_1, dialect 3) and stays connected
    /// to it as `connect()` would; an open attachment is closed first. Throws EFirebirdError,
    /// for instance when the file exists.
    void createDatabase(const CreateOptions& options);

    /// Commits, releases every prepared statement of this connection and detaches. Safe to
    /// call when not connected; never throws.
    void disconnect() noexcept;
    bool connected() const;
    /// Whether an fb::Transaction is active on the connection, so that statements run in it
    /// and not each committed on its own.
    bool inTransaction() const;

    /// Connects for the life of the object and disconnects when it ends, also when an error
    /// passes: a step's connected span.
    class Scope {
      public:
        explicit Scope(Connection& connection) : connection_(connection) { connection_.connect(); }
        ~Scope() { connection_.disconnect(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        Connection& connection_;
    };

    /// Implementation access for the layer's own classes.
    struct Impl;
    Impl& impl() const;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zs::fb
