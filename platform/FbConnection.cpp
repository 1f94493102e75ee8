/*
 * Wraps one Firebird attachment together with a single autocommit transaction behind a pimpl. The
 * setters only store text; connect builds the database name and the attachment parameters from
 * them, attaches through the dispatcher and starts the transaction. disconnect first releases the
 * statements of every registered owner, then commits and detaches. Impl also caches, per table and
 * column, whether the column's domain is a Boolean one, using a query it prepares on first use.
 */
#include "platform/FbConnection.h"

#include <ibase.h>

#include "platform/Errors.h"
#include "platform/FbInternal.h"
#include "platform/FbQuery.h"
#include "platform/TextCodec.h"

namespace zs::fb {
namespace {

using detail::Master;

// Seconds a statement waits for a row another attachment has locked before it fails: long
// enough to ride out a user saving the same row, short enough that an unattended run does not
// hang on a forgotten lock.
constexpr int kLockTimeoutSeconds = 10;

// The builders are released through dispose(), which unique_ptr's default delete would not call.
struct Disposer {
    void operator()(Firebird::IXpbBuilder* p) const noexcept { p->dispose(); }
};
using Builder = std::unique_ptr<Firebird::IXpbBuilder, Disposer>;

// Starts with an empty buffer; the tags are added by the caller.
Builder NewBuilder(detail::Status* st, unsigned kind) {
    return Builder(Master()->getUtilInterface()->getXpbBuilder(st, kind, nullptr, 0));
}

}  // namespace

Connection::Impl::Impl() = default;

Connection::Impl::~Impl() = default;

void Connection::Impl::requireConnected(std::string_view table) const {
    if (connected())
        return;
    std::string message = "Not connected to the database";
    if (!table.empty())
        message += " (table " + std::string(table) + ")";
    throw EDatabaseError(message);
}

bool Connection::Impl::isBooleanDomain(const std::string& relation, const std::string& field) {
    const auto key = std::make_pair(relation, field);
    // Both true and false results are cached, so each column is looked up at most once per
    // attachment.
    if (const auto found = booleanColumns.find(key); found != booleanColumns.end())
        return found->second;
    if (!domainQuery) {
        // Prepared on first use only and kept until the Connection is destroyed.
        domainQuery = std::make_unique<Query>(
            *self,
            "SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\r\n"
            "WHERE RDB$RELATION_NAME = :RELATION AND RDB$FIELD_NAME = :FIELD");
    }
    domainQuery->setString("RELATION", relation);
    domainQuery->setString("FIELD", field);
    domainQuery->open();
    // True when the column's domain name contains BOOLEAN in any letter case; a column with no row
    // in the catalogue counts as not Boolean.
    const bool boolean =
        !domainQuery->eof() &&
        detail::Upper(domainQuery->field(std::size_t{0}).asString()).find("BOOLEAN") !=
            std::string::npos;
    domainQuery->close();
    booleanColumns.emplace(key, boolean);
    return boolean;
}

Connection::Connection() : impl_(std::make_unique<Impl>()) {
    // Impl keeps this back pointer so that it can create queries, such as domainQuery, on this
    // connection.
    impl_->self = this;
}

Connection::~Connection() {
    // Disconnect runs first, while the domain query still exists and can release its statement.
    disconnect();
    impl_->domainQuery.reset();
}

void Connection::setDatabase(std::string database) {
    impl_->database = std::move(database);
}
void Connection::setServer(std::string server) {
    impl_->server = std::move(server);
}
void Connection::setPort(std::string port) {
    impl_->port = std::move(port);
}
void Connection::setClientLibrary(std::string library) {
    impl_->clientLibrary = std::move(library);
}
void Connection::setUserName(std::string user) {
    impl_->userName = std::move(user);
}
void Connection::setPassword(std::string password) {
    impl_->password = std::move(password);
}

const std::string& Connection::database() const {
    return impl_->database;
}
const std::string& Connection::server() const {
    return impl_->server;
}
const std::string& Connection::port() const {
    return impl_->port;
}
const std::string& Connection::clientLibrary() const {
    return impl_->clientLibrary;
}
const std::string& Connection::userName() const {
    return impl_->userName;
}
bool Connection::embedded() const {
    return impl_->clientLibrary == kEmbeddedLibrary;
}

void Connection::connect() {
    // A second call while connected keeps the existing attachment and transaction.
    if (impl_->connected())
        return;
    auto* st = impl_->st();
    std::string name;
    std::string providers;
    if (embedded()) {
        // Only the in-process engine: a missing file must not turn into a network attempt.
        name = impl_->database;
        providers = "Providers=Engine12";
    } else if (impl_->server.empty()) {
        // No host: the database text as given ("host:path" or an alias), a plain path through
        // the server on this machine, never the in-process engine.
        name = impl_->database;
        providers = "Providers=Remote,Loopback";
    } else {
        // Example: server "db1", port "3050" and "/d/x.fdb" give "db1/3050:/d/x.fdb"; with no
        // port, "db1:/d/x.fdb".
        name =
            impl_->server + (impl_->port.empty() ? "" : "/" + impl_->port) + ":" + impl_->database;
        providers = "Providers=Remote";
    }

    auto dpb = NewBuilder(st, Firebird::IXpbBuilder::DPB);
    // User name and password are converted to Latin-1, the character set requested below as
    // lc_ctype.
    dpb->insertString(st, isc_dpb_user_name, Utf8ToLatin1(impl_->userName).c_str());
    if (!impl_->password.empty())
        dpb->insertString(st, isc_dpb_password, Utf8ToLatin1(impl_->password).c_str());
    dpb->insertString(st, isc_dpb_lc_ctype, "ISO8859_1");
    dpb->insertInt(st, isc_dpb_sql_dialect, 3);
    if (!providers.empty())
        dpb->insertString(st, isc_dpb_config, providers.c_str());

    // The dispatcher is fetched once and reused by later connects.
    if (!impl_->provider)
        impl_->provider.reset(Master()->getDispatcher());
    const std::string latin1Name = Utf8ToLatin1(name);
    impl_->attachment.reset(impl_->provider->attachDatabase(
        st, latin1Name.c_str(), dpb->getBufferLength(st), dpb->getBuffer(st)));

    // If the transaction cannot start, disconnect detaches the new attachment, so no attachment is
    // left without a transaction.
    try {
        auto tpb = NewBuilder(st, Firebird::IXpbBuilder::TPB);
        tpb->insertTag(st, isc_tpb_write);
        // Read committed with record versions and waiting up to the lock timeout; autocommit
        // commits after each statement.
        tpb->insertTag(st, isc_tpb_read_committed);
        tpb->insertTag(st, isc_tpb_rec_version);
        tpb->insertTag(st, isc_tpb_wait);
        tpb->insertInt(st, isc_tpb_lock_timeout, kLockTimeoutSeconds);
        tpb->insertTag(st, isc_tpb_autocommit);
        impl_->transaction.reset(
            impl_->attachment->startTransaction(st, tpb->getBufferLength(st), tpb->getBuffer(st)));
    } catch (...) {
        disconnect();
        throw;
    }
}

void Connection::disconnect() noexcept {
    auto& d = *impl_;
    // Iterates a copy, so the set may change while owners release their statements.
    for (auto* owner : std::set<detail::StatementOwner*>(d.statements))
        owner->releaseStatement();
    d.statements.clear();
    // The Boolean-column cache belongs to the database, so a later connect, possibly to another
    // one, looks the columns up again.
    d.booleanColumns.clear();
    // A separate status is used because this method is noexcept and may run while the connection's
    // own status holds an error.
    detail::OwnedStatus status;
    auto* st = status.get();
    if (d.transaction) {
        try {
            // On a failed commit or detach, reset() still releases the interface, so the members
            // are empty afterwards in every case.
            d.transaction->commit(st);
            (void)d.transaction.release();  // a successful commit releases the interface
        } catch (...) {
            d.transaction.reset();
        }
    }
    if (d.attachment) {
        try {
            d.attachment->detach(st);
            (void)d.attachment.release();  // a successful detach releases the interface
        } catch (...) {
            d.attachment.reset();
        }
    }
}

bool Connection::connected() const {
    return impl_->connected();
}

Connection::Impl& Connection::impl() const {
    return *impl_;
}

}  // namespace zs::fb
