#pragma once

// Internals of the data-access layer, shared by its classes only. Nothing outside
// platform/firebird/ includes this header: it pulls in the Firebird client's interfaces.

#include <firebird/Interface.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/firebird/FbConnection.h"
#include "platform/firebird/detail/FbValue.h"
#include "platform/run/Errors.h"

namespace zs::fb::detail {

/// Status wrapper whose failures become EFirebirdError (SQLCODE, first GDS code, status text).
class Status final : public Firebird::BaseStatusWrapper<Status> {
  public:
    explicit Status(Firebird::IStatus* delegate) : BaseStatusWrapper(delegate) {}
    static void checkException(Status* wrapper);
};

/// A fresh status object of the client library, disposed with the owner.
class OwnedStatus {
  public:
    OwnedStatus();
    ~OwnedStatus();
    OwnedStatus(const OwnedStatus&) = delete;
    OwnedStatus& operator=(const OwnedStatus&) = delete;
    Status* get() { return &wrapper_; }

  private:
    Status wrapper_;
};

Firebird::IMaster* Master();

/// Releases a reference-counted interface of the client library.
struct Releaser {
    template <class T>
    void operator()(T* p) const noexcept {
        p->release();
    }
};
template <class T>
using Ref = std::unique_ptr<T, Releaser>;

/// What a status vector says about trying again; any code of the vector counts, not only the
/// first.
DatabaseFault FaultOf(const intptr_t* errors);

/// Adds the statement's table to a database error, keeping its type and codes.
[[noreturn]] void RethrowWithTable(std::string_view table);

/// The table a statement works on: the name after FROM, INTO or UPDATE (upper-cased).
std::string StatementTable(std::string_view sql);

/// A statement text with `:NAME` parameters rewritten to `?`.
struct TranslatedSql {
    std::string text;                    ///< what Firebird prepares
    std::vector<std::string> names;      ///< distinct parameter names, upper-cased
    std::vector<std::size_t> positions;  ///< per `?`, the index into `names`
};
TranslatedSql TranslateParameters(std::string_view sql);

/// Firebird's DATE/TIME/TIMESTAMP against days since 1899-12-30.
ISC_TIMESTAMP ToTimestamp(double days);
double FromTimestamp(ISC_DATE date, ISC_TIME time);

/// Something that holds a prepared statement of a connection and must give it up when the
/// attachment ends.
class StatementOwner {
  public:
    virtual void releaseStatement() noexcept = 0;
    /// The unit of work is about to end: a cursor opened in it dies with it and is closed now,
    /// while closing still succeeds.
    virtual void endOfWork() noexcept = 0;

  protected:
    ~StatementOwner() = default;
};

}  // namespace zs::fb::detail

namespace zs::fb {

class Query;

struct Connection::Impl {
    Impl();
    ~Impl();

    std::string database, server, port = "3050", userName, password;
    Engine engine = Engine::Server;

    // Seconds a statement waits for a row another attachment has locked before it fails: long
    // enough to ride out a user saving the same row, short enough that an unattended run does
    // not hang on a forgotten lock.
    int lockTimeoutSeconds = 10;
    int connectTimeoutSeconds = 30;

    Connection* self = nullptr;
    detail::OwnedStatus status;
    detail::Ref<Firebird::IProvider> provider;
    detail::Ref<Firebird::IAttachment> attachment;
    /// The autocommit transaction, alive while connected.
    detail::Ref<Firebird::ITransaction> transaction;
    /// The unit of work of an active fb::Transaction; null when none is active.
    detail::Ref<Firebird::ITransaction> work;
    /// How many fb::Transaction units are active: the outer one and its savepoints.
    int workDepth = 0;
    /// Names the attachment in the trace (detail/FbTrace.h); 0 when not tracing.
    std::uint32_t traceId = 0;

    std::set<detail::StatementOwner*> statements;
    std::map<std::pair<std::string, std::string>, bool> booleanColumns;
    std::unique_ptr<Query> domainQuery;

    detail::Status* st() { return status.get(); }
    /// Attaches to the configured database, or creates it when `create` is given, and starts
    /// the autocommit transaction.
    void attach(const Connection::CreateOptions* create);
    void startTransaction();
    /// Starts the unit of work of an fb::Transaction (no autocommit).
    void startWork();
    /// Closes the cursors opened in the unit of work, before it is committed or rolled back.
    void closeWorkCursors() noexcept;
    /// The transaction that statements run in now: the unit of work when one is active.
    Firebird::ITransaction* current() const { return work ? work.get() : transaction.get(); }
    bool connected() const { return attachment != nullptr; }
    /// Throws the layer's not-connected error naming the statement's table.
    void requireConnected(std::string_view table) const;
    /// Whether the column's domain has BOOLEAN in its name (cached while connected).
    bool isBooleanDomain(const std::string& relation, const std::string& field);
};

}  // namespace zs::fb
