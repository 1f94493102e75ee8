#include "platform/firebird/FbTransaction.h"

#include "platform/firebird/detail/FbInternal.h"
#include "platform/firebird/detail/FbTrace.h"
#include "platform/run/Errors.h"

namespace zs::fb {
namespace {

void ExecuteInWork(Connection::Impl& c, const std::string& sql) {
    detail::Trace::executeImmediate(c.traceId, sql);
    c.attachment->execute(c.st(), c.work.get(), 0, sql.c_str(), 3, nullptr, nullptr, nullptr,
                          nullptr);
}

}  // namespace

Transaction::Transaction(Connection& connection) : connection_(connection) {
    auto& c = connection_.impl();
    c.requireConnected({});
    if (c.work) {
        // Named by depth: a savepoint of the same name replaces the older one, and only the
        // innermost unit is ever started or ended.
        savepoint_ = "ZS_UNIT_" + std::to_string(c.workDepth);
        ExecuteInWork(c, "SAVEPOINT " + savepoint_);
    } else {
        c.startWork();
    }
    ++c.workDepth;
    active_ = true;
}

Transaction::~Transaction() {
    rollback();
}

void Transaction::commit() {
    if (!active_)
        throw EDatabaseError("Die Transaktion ist nicht mehr aktiv");
    auto& c = connection_.impl();
    if (!c.work)
        throw EDatabaseError(
            "Die Transaktion ist nicht mehr aktiv: die Verbindung wurde geschlossen");
    if (nested()) {
        ExecuteInWork(c, "RELEASE SAVEPOINT " + savepoint_ + " ONLY");
    } else {
        c.closeWorkCursors();
        detail::Trace::commit(c.traceId, true);
        c.work->commit(c.st());
        (void)c.work.release();  // a successful commit releases the interface
    }
    --c.workDepth;
    active_ = false;
}

void Transaction::rollback() noexcept {
    if (!active_)
        return;
    active_ = false;
    auto& c = connection_.impl();
    if (!c.work)
        return;
    --c.workDepth;
    try {
        if (nested()) {
            ExecuteInWork(c, "ROLLBACK TO SAVEPOINT " + savepoint_);
            ExecuteInWork(c, "RELEASE SAVEPOINT " + savepoint_ + " ONLY");
            return;
        }
        detail::OwnedStatus status;
        c.closeWorkCursors();
        detail::Trace::rollback(c.traceId, true);
        c.work->rollback(status.get());
        (void)c.work.release();  // a successful rollback releases the interface
    } catch (...) {
        // A savepoint that cannot be undone leaves the outer unit with work it must not
        // keep: it is given up whole.
        c.work.reset();
        c.workDepth = 0;
    }
}

}  // namespace zs::fb
