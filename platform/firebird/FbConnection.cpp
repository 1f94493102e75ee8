#include "platform/firebird/FbConnection.h"

#include <ibase.h>

#include <span>

#include "platform/firebird/FbQuery.h"
#include "platform/firebird/detail/FbInternal.h"
#include "platform/firebird/detail/FbTrace.h"
#include "platform/run/Errors.h"
#include "platform/text/TextCodec.h"

namespace zs::fb {
namespace {

using detail::Master;

struct Disposer {
    void operator()(Firebird::IXpbBuilder* p) const noexcept { p->dispose(); }
};
using Builder = std::unique_ptr<Firebird::IXpbBuilder, Disposer>;

Builder NewBuilder(detail::Status* st, unsigned kind) {
    return Builder(Master()->getUtilInterface()->getXpbBuilder(st, kind, nullptr, 0));
}

// The name the client library is given for the configured database, and the providers it may
// try.
struct Target {
    std::string name;
    std::string providers;
};

Target TargetOf(const Connection& c) {
    if (c.engine() == Engine::Embedded) {
        // Only the in-process engine: a missing file must not turn into a network attempt.
        // Its page cache lives in this process and grows with every page touched up to the
        // engine's default of 2048 pages (16 MiB at 8 KiB); a download touches about one page
        // per 50 rows, and 256 pages keep a 50,000-row download within a few MiB of a bare
        // connection without slowing the transfer run. A size set in the database header wins.
        return {c.database(), "Providers=Engine12\nDefaultDbCachePages=256"};
    }
    if (c.server().empty()) {
        // No host: the database text as given ("host:path" or an alias), a plain path through
        // the server on this machine, never the in-process engine.
        return {c.database(), "Providers=Remote,Loopback"};
    }
    return {c.server() + (c.port().empty() ? "" : "/" + c.port()) + ":" + c.database(),
            "Providers=Remote"};
}

}  // namespace

Connection::Impl::Impl() = default;

Connection::Impl::~Impl() = default;

void Connection::Impl::requireConnected(std::string_view table) const {
    if (!connected())
        throw EDatabaseError("Keine Verbindung zur Datenbank" + TableSuffix(table));
}

bool Connection::Impl::isBooleanDomain(const std::string& relation, const std::string& field) {
    const auto key = std::make_pair(relation, field);
    if (const auto found = booleanColumns.find(key); found != booleanColumns.end())
        return found->second;
    if (!domainQuery) {
        domainQuery = std::make_unique<Query>(
            *self,
            "SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\r\n"
            "WHERE RDB$RELATION_NAME = :RELATION AND RDB$FIELD_NAME = :FIELD");
    }
    domainQuery->setString("RELATION", relation);
    domainQuery->setString("FIELD", field);
    domainQuery->open();
    const bool boolean =
        !domainQuery->eof() &&
        AsciiUpperCase(domainQuery->field(std::size_t{0}).asString()).find("BOOLEAN") !=
            std::string::npos;
    domainQuery->close();
    booleanColumns.emplace(key, boolean);
    return boolean;
}

Connection::Connection() : impl_(std::make_unique<Impl>()) {
    impl_->self = this;
}

Connection::~Connection() {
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
void Connection::setEngine(Engine engine) {
    impl_->engine = engine;
}
void Connection::setUserName(std::string user) {
    impl_->userName = std::move(user);
}
void Connection::setPassword(std::string password) {
    impl_->password = std::move(password);
}
void Connection::setLockTimeout(int seconds) {
    impl_->lockTimeoutSeconds = seconds;
}
void Connection::setConnectTimeout(int seconds) {
    impl_->connectTimeoutSeconds = seconds;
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
Engine Connection::engine() const {
    return impl_->engine;
}
const std::string& Connection::userName() const {
    return impl_->userName;
}
int Connection::connectTimeout() const {
    return impl_->connectTimeoutSeconds;
}

void Connection::Impl::attach(const Connection::CreateOptions* create) {
    auto* st = this->st();
    const Target target = TargetOf(*self);
    auto dpb = NewBuilder(st, Firebird::IXpbBuilder::DPB);
    dpb->insertString(st, isc_dpb_user_name, Utf8ToLatin1(userName).c_str());
    if (!password.empty())
        dpb->insertString(st, isc_dpb_password, Utf8ToLatin1(password).c_str());
    dpb->insertString(st, isc_dpb_lc_ctype, "ISO8859_1");
    dpb->insertInt(st, isc_dpb_sql_dialect, 3);
    dpb->insertString(st, isc_dpb_config, target.providers.c_str());
    if (engine == Engine::Server)
        dpb->insertInt(st, isc_dpb_connect_timeout, connectTimeoutSeconds);
    if (create != nullptr) {
        dpb->insertString(st, isc_dpb_set_db_charset, "ISO8859_1");
        dpb->insertInt(st, isc_dpb_page_size, static_cast<int>(create->pageSize));
        dpb->insertInt(st, isc_dpb_force_write, create->forcedWrites ? 1 : 0);
    }

    if (!provider)
        provider.reset(Master()->getDispatcher());
    const std::string latin1Name = Utf8ToLatin1(target.name);
    const auto length = dpb->getBufferLength(st);
    const auto* buffer = dpb->getBuffer(st);
    attachment.reset(create != nullptr
                         ? provider->createDatabase(st, latin1Name.c_str(), length, buffer)
                         : provider->attachDatabase(st, latin1Name.c_str(), length, buffer));
    traceId = detail::Trace::newId();
    detail::Trace::attach(traceId, target.providers);
    try {
        startTransaction();
    } catch (...) {
        self->disconnect();
        throw;
    }
}

namespace {

// Both kinds of transaction see what others committed and wait a while for their locks; only
// the autocommit one commits every statement on its own.
detail::Ref<Firebird::ITransaction> StartTransaction(Connection::Impl& c, bool autocommit) {
    auto* st = c.st();
    auto tpb = NewBuilder(st, Firebird::IXpbBuilder::TPB);
    tpb->insertTag(st, isc_tpb_write);
    tpb->insertTag(st, isc_tpb_read_committed);
    tpb->insertTag(st, isc_tpb_rec_version);
    tpb->insertTag(st, isc_tpb_wait);
    tpb->insertInt(st, isc_tpb_lock_timeout, c.lockTimeoutSeconds);
    if (autocommit)
        tpb->insertTag(st, isc_tpb_autocommit);
    const std::span<const unsigned char> buffer(tpb->getBuffer(st), tpb->getBufferLength(st));
    detail::Ref<Firebird::ITransaction> started(
        c.attachment->startTransaction(st, static_cast<unsigned>(buffer.size()), buffer.data()));
    detail::Trace::startTransaction(c.traceId, !autocommit, buffer);
    return started;
}

}  // namespace

void Connection::Impl::startTransaction() {
    transaction = StartTransaction(*this, true);
}

void Connection::Impl::startWork() {
    work = StartTransaction(*this, false);
}

void Connection::Impl::closeWorkCursors() noexcept {
    for (auto* owner : statements)
        owner->endOfWork();
}

void Connection::connect() {
    if (!impl_->connected())
        impl_->attach(nullptr);
}

void Connection::createDatabase(const CreateOptions& options) {
    disconnect();
    impl_->attach(&options);
}

void Connection::disconnect() noexcept {
    auto& d = *impl_;
    for (auto* owner : std::set<detail::StatementOwner*>(d.statements))
        owner->releaseStatement();
    d.statements.clear();
    d.booleanColumns.clear();
    detail::OwnedStatus status;
    auto* st = status.get();
    // A unit of work that was not committed is undone, as a lost attachment would undo it.
    if (d.work) {
        detail::Trace::rollback(d.traceId, true);
        try {
            d.work->rollback(st);
            (void)d.work.release();  // a successful rollback releases the interface
        } catch (...) {
            d.work.reset();
        }
    }
    d.workDepth = 0;
    if (d.transaction) {
        detail::Trace::commit(d.traceId, false);
        try {
            d.transaction->commit(st);
            (void)d.transaction.release();  // a successful commit releases the interface
        } catch (...) {
            d.transaction.reset();
        }
    }
    if (d.attachment) {
        detail::Trace::detach(d.traceId);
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

bool Connection::inTransaction() const {
    return impl_->work != nullptr;
}

Connection::Impl& Connection::impl() const {
    return *impl_;
}

}  // namespace zs::fb
