/*
 * Creates a scratch Firebird database on the external server named by ZEITSYNC_TEST_SERVER_DB,
 * removes it afterwards, and lets tests pause that server's process. The constructor parses
 * "host/port:path", puts a randomly named file in the directory of the given path, creates it and
 * runs the schema script on that same connection. configure supplies the settings that exec and
 * value reuse, each opening a connection of its own. StoppedServer sends SIGSTOP when built and
 * SIGCONT once, from Continue or from the destructor.
 */
#include "support/ServerDatabase.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbQuery.h"
#include "support/Process.h"

namespace zs::test {
namespace {

// The server's user, as the program uses it by default and the script creates it.
constexpr const char* kUser = "HOLVIK";
constexpr const char* kPassword = "tmrQebk4";

// Trailing CR and spaces are trimmed and blank or "--" lines skipped; the remaining lines are
// joined with CRLF until one ends in ';', and then that statement runs. Text after the last ';'
// never runs. "CREATE TABLE T (\n  A INT);\n" runs as "CREATE TABLE T (\r\n  A INT);".
void Execute(fb::Connection& connection, std::string_view script) {
    std::string statement;
    std::size_t pos = 0;
    while (pos < script.size()) {
        std::size_t end = script.find('\n', pos);
        if (end == std::string_view::npos)
            end = script.size();
        std::string_view line = script.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.remove_suffix(1);
        if (line.empty() || line.starts_with("--"))
            continue;
        statement += std::string(statement.empty() ? "" : "\r\n") + std::string(line);
        if (line.ends_with(';')) {
            fb::Query(connection, statement).execute();
            statement.clear();
        }
    }
}

}  // namespace

// Only checks that the variable is present, not that the server answers.
std::string ServerDatabase::Unavailable() {
    return std::getenv("ZEITSYNC_TEST_SERVER_DB") != nullptr
               ? std::string()
               : "no private Firebird server (tools/firebird-server.sh, ZEITSYNC_TEST_SERVER_DB)";
}

// atoi yields 0 for text that is not a number, the same as when the variable is unset.
int ServerDatabase::ServerPid() {
    const char* pid = std::getenv("ZEITSYNC_TEST_SERVER_PID");
    return pid != nullptr ? std::atoi(pid) : 0;
}

ServerDatabase::ServerDatabase() {
    // Expects the variable to be set, as an empty Unavailable() reports.
    const std::string address = std::getenv("ZEITSYNC_TEST_SERVER_DB");
    const std::size_t slash = address.find('/');
    const std::size_t colon = address.find(':');
    // The slash must come before the colon. "localhost/3050:/srv/fb/test.fdb" gives host
    // "localhost", port "3050" and a new file in "/srv/fb".
    if (slash == std::string::npos || colon == std::string::npos || colon < slash)
        throw std::runtime_error("ZEITSYNC_TEST_SERVER_DB is not host/port:path: " + address);
    host_ = address.substr(0, slash);
    port_ = address.substr(slash + 1, colon - slash - 1);
    // The random number keeps the databases of parallel tests apart; no check is made for a name
    // already in use.
    std::random_device random;
    path_ = (std::filesystem::path(address.substr(colon + 1)).parent_path() /
             ("zeitsync-test-" + std::to_string(random()) + ".fdb"))
                .string();
    fb::Connection connection;
    configure(connection);
    connection.createDatabase({.forcedWrites = false});
    Execute(connection, ReadFile(std::string(ZEITSYNC_SOURCE_DIR) + "/tests/sql/schema.sql"));
}

ServerDatabase::~ServerDatabase() {
    // The server closes the file with the last detachment; the directory is the test run's.
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when the file is gone or cannot
    // be removed.
    std::filesystem::remove(path_, ec);
}

std::string ServerDatabase::FirmenIni(const std::string& host, int connectionNumber) const {
    // With host "dbhost" and number 2 this gives
    // "[CONNECTION2]\r\nServer=dbhost\r\nPort=3050\r\nDataBase=<path>\r\n". The host is a
    // parameter so that a test can reach the same server under another name.
    return "[CONNECTION" + std::to_string(connectionNumber) + "]\r\nServer=" + host +
           "\r\nPort=" + port_ + "\r\nDataBase=" + path_ + "\r\n";
}

void ServerDatabase::configure(fb::Connection& connection) const {
    connection.setServer(host_);
    connection.setPort(port_);
    connection.setDatabase(path_);
    connection.setEngine(fb::Engine::Server);
    connection.setUserName(kUser);
    connection.setPassword(kPassword);
}

void ServerDatabase::exec(std::string_view sql) const {
    fb::Connection connection;
    configure(connection);
    connection.connect();
    Execute(connection, sql);
}

std::string ServerDatabase::value(std::string_view select) const {
    fb::Connection connection;
    configure(connection);
    connection.connect();
    // Only the first column of the first row counts; further rows are ignored.
    fb::Query query(connection, std::string(select));
    query.open();
    if (query.eof())
        throw std::runtime_error("no value from: " + std::string(select));
    const auto field = query.field(std::size_t{0});
    return field.isNull() ? "<NULL>" : field.asString();
}

StoppedServer::StoppedServer(int pid) : pid_(pid) {
    kill(pid_, SIGSTOP);
}

StoppedServer::~StoppedServer() {
    Continue();
}

void StoppedServer::Continue() {
    // A second call sends nothing, and neither does the destructor after an explicit Continue.
    if (stopped_)
        kill(pid_, SIGCONT);
    stopped_ = false;
}

}  // namespace zs::test
