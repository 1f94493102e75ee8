/*
 * Starts a unit of work through the connection's work interface and ends it by commit or rollback.
 * After either succeeds, the interface pointer is released, so the connection no longer sees an
 * active unit of work. The destructor rolls back anything not committed.
 */
#include "platform/FbTransaction.h"

#include "platform/Errors.h"
#include "platform/FbInternal.h"

namespace zs::fb {

Transaction::Transaction(Connection& connection) : connection_(connection) {
    auto& c = connection_.impl();
    c.requireConnected({});
    if (c.work)
        throw EDatabaseError("A transaction is already active on this connection");
    c.startWork();
    active_ = true;
}

Transaction::~Transaction() {
    rollback();
}

void Transaction::commit() {
    if (!active_)
        throw EDatabaseError("The transaction is no longer active");
    auto& c = connection_.impl();
    // If commit throws, work and active_ are left as they were, so the destructor's rollback still
    // undoes the work.
    c.work->commit(c.st());
    (void)c.work.release();  // a successful commit releases the interface
    active_ = false;
}

void Transaction::rollback() noexcept {
    if (!active_)
        return;
    active_ = false;
    auto& c = connection_.impl();
    if (!c.work)
        return;
    detail::OwnedStatus status;
    try {
        c.work->rollback(status.get());
        (void)c.work.release();  // a successful rollback releases the interface
    } catch (...) {
        // After a failed rollback the interface is dropped anyway, so the connection can start a
        // new transaction.
        c.work.reset();
    }
}

}  // namespace zs::fb
