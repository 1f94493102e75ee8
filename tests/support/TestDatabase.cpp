#include "support/TestDatabase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbQuery.h"
#include "support/Process.h"

namespace zs::test {
namespace {

namespace fs = std::filesystem;

// The embedded engine keeps its lock files in /tmp/firebird unless FIREBIRD_LOCK says
// otherwise; that directory belongs to whoever attached first, so an ordinary user may be shut
// out of it. Test programs and the executables they start share one directory of their own.
struct LockDirectory {
    LockDirectory() {
        if (std::getenv("FIREBIRD_LOCK") != nullptr)
            return;
        const fs::path dir =
            fs::temp_directory_path() / ("zeitsync-firebird-" + std::to_string(::getuid()));
        ::mkdir(dir.c_str(), 0700);
        ::setenv("FIREBIRD_LOCK", dir.c_str(), 1);
    }
};
const LockDirectory lockDirectory;

// Statements of a script: each ends with ';' at the end of a line; lines starting with "--"
// are comments.
std::vector<std::string> SplitStatements(std::string_view script) {
    std::vector<std::string> statements;
    std::string current;
    std::size_t pos = 0;
    while (pos < script.size()) {
        auto end = script.find('\n', pos);
        if (end == std::string_view::npos)
            end = script.size();
        std::string_view line = script.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        const auto firstNonBlank = line.find_first_not_of(" \t");
        if (firstNonBlank == std::string_view::npos || line.substr(firstNonBlank).starts_with("--"))
            continue;
        if (!current.empty())
            current += "\r\n";
        current += line;
        if (line.ends_with(';')) {
            statements.push_back(current);
            current.clear();
        }
    }
    if (!current.empty())
        statements.push_back(current);
    return statements;
}

void ConfigureEmbedded(fb::Connection& connection, const std::string& path) {
    connection.setDatabase(path);
    connection.setServer("");
    connection.setEngine(fb::Engine::Embedded);
    connection.setUserName("SYSDBA");
    connection.setPassword("");
}

void RunScript(fb::Connection& connection, std::string_view script) {
    for (const auto& statement : SplitStatements(script)) {
        fb::Query query(connection, statement);
        query.execute();
    }
}

void RunScript(const std::string& path, std::string_view script) {
    fb::Connection connection;
    ConfigureEmbedded(connection, path);
    connection.connect();
    RunScript(connection, script);
}

void CreateDatabase(const std::string& path, std::string_view schema) {
    fb::Connection connection;
    ConfigureEmbedded(connection, path);
    // Test databases need no disk sync per commit; copies keep the setting.
    connection.createDatabase({.forcedWrites = false});
    RunScript(connection, schema);
}

// The database with the suite's tables, built once and copied per test. CTest starts every
// test as a process of its own, so the built file is kept in the build tree under a name that
// changes with the schema and shared by later test programs; a private copy is the fallback.
class Template {
  public:
    Template() {
        std::string dir = (fs::temp_directory_path() / "zeitsync-testdb-XXXXXX").string();
        if (::mkdtemp(dir.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed for " + dir);
        dir_ = dir;
        const std::string schema =
            ReadFile(std::string(ZEITSYNC_SOURCE_DIR) + "/tests/sql/schema.sql");
        const std::string shared = std::string(ZEITSYNC_BINARY_DIR) + "/testdb-template-" +
                                   std::to_string(std::hash<std::string>{}(schema)) + ".fdb";
        if (::access(shared.c_str(), R_OK) == 0) {
            path_ = shared;
            return;
        }
        path_ = dir_ + "/template.fdb";
        CreateDatabase(path_, schema);
        // Publish whole or not at all: another test program may be looking for it right now.
        std::error_code ec;
        const std::string partial = shared + "." + std::to_string(::getpid());
        fs::copy_file(path_, partial, ec);
        if (!ec)
            fs::rename(partial, shared, ec);
        if (ec)
            fs::remove(partial, ec);
    }
    ~Template() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    Template(const Template&) = delete;
    Template& operator=(const Template&) = delete;

    std::string copy(const std::string& directory = {}) {
        const std::string target =
            (directory.empty() ? dir_ : directory) + "/test-" + std::to_string(++counter_) + ".fdb";
        fs::copy_file(path_, target);
        return target;
    }

  private:
    std::string dir_;
    std::string path_;
    std::atomic<int> counter_{0};
};

Template& SharedTemplate() {
    static Template instance;
    return instance;
}

}  // namespace

TestDatabase::TestDatabase() : path_(SharedTemplate().copy()) {}

TestDatabase::TestDatabase(const std::string& directory)
    : path_(SharedTemplate().copy(directory)) {}

std::unique_ptr<TestDatabase> TestDatabase::OnTestServer() {
    const char* address = std::getenv("ZEITSYNC_TEST_SERVER_DB");
    if (address == nullptr)
        return nullptr;
    const std::string a = address;
    const std::size_t slash = a.find('/');
    const std::size_t colon = a.find(':');
    if (slash == std::string::npos || colon == std::string::npos || colon < slash)
        throw std::runtime_error("ZEITSYNC_TEST_SERVER_DB is not host/port:path: " + a);
    static std::atomic<int> counter{0};
    const std::string path = fs::path(a.substr(colon + 1)).parent_path().string() + "/test-" +
                             std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".fdb";
    return std::unique_ptr<TestDatabase>(new TestDatabase(
        OnServer{}, a.substr(0, slash), a.substr(slash + 1, colon - slash - 1), path));
}

TestDatabase::TestDatabase(OnServer, std::string host, std::string port, std::string path)
    : path_(std::move(path)), host_(std::move(host)), port_(std::move(port)) {
    fb::Connection connection;
    configure(connection);
    connection.createDatabase({.forcedWrites = false});
    RunScript(connection, ReadFile(std::string(ZEITSYNC_SOURCE_DIR) + "/tests/sql/schema.sql"));
}

TestDatabase::~TestDatabase() {
    // A server's database is a file of this machine too; the server has closed it once the
    // last attachment ended.
    std::error_code ec;
    fs::remove(path_, ec);
}

void TestDatabase::configure(fb::Connection& connection) const {
    if (host_.empty()) {
        ConfigureEmbedded(connection, path_);
        return;
    }
    // The user the program takes for server connections, which the private server knows.
    const char* user = std::getenv("ZEITSYNC_DB_USER");
    const char* password = std::getenv("ZEITSYNC_DB_PASSWORD");
    connection.setDatabase(path_);
    connection.setServer(host_);
    connection.setPort(port_);
    connection.setEngine(fb::Engine::Server);
    connection.setUserName(user != nullptr ? user : "HOLVIK");
    connection.setPassword(password != nullptr ? password : "tmrQebk4");
}

std::string TestDatabase::firmenIni() const {
    if (host_.empty())
        return "[CONNECTION1]\r\nServer=EMBEDDED\r\nDataBase=" + path_ + "\r\n";
    return "[CONNECTION1]\r\nServer=" + host_ + "\r\nPort=" + port_ + "\r\nDataBase=" + path_ +
           "\r\n";
}

void TestDatabase::exec(std::string_view sql) const {
    RunScript(path_, sql);
}

std::vector<std::vector<std::string>> TestDatabase::rows(std::string_view select) const {
    fb::Connection connection;
    configure(connection);
    connection.connect();
    std::vector<std::vector<std::string>> result;
    {
        fb::Query query(connection, std::string(select));
        for (query.open(); !query.eof(); query.next()) {
            auto& row = result.emplace_back();
            for (std::size_t i = 0; i < query.fieldCount(); ++i) {
                const auto field = query.field(i);
                row.push_back(field.isNull() ? "<NULL>" : field.asString());
            }
        }
    }
    connection.disconnect();
    return result;
}

std::string TestDatabase::value(std::string_view select) const {
    const auto all = rows(select);
    if (all.empty() || all.front().empty())
        throw std::runtime_error("no value from: " + std::string(select));
    return all.front().front();
}

}  // namespace zs::test
