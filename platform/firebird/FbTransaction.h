#pragma once

#include <string>

namespace zs::fb {

class Connection;

/// A unit of work on a connection: while it is active, every statement, table and data set
/// of the connection runs in it instead of the connection's autocommit transaction, and
/// nothing of it is visible to others or survives a crash until `commit()`. Ended without a
/// commit (an error passing, an explicit `rollback()`), everything it did is undone.
///
/// Units nest: one started while another is active on the connection is a savepoint of the
/// outer one. Its `commit()` keeps its work as part of the outer unit, which alone decides
/// whether anything becomes permanent; its rollback undoes only its own work. So a step that
/// commits its units one by one can be run whole inside an outer unit that is rolled back at
/// the end (a dry run). Inner units end before the outer one; not copyable or movable.
class Transaction {
  public:
    /// Starts the unit of work, or a savepoint of the active one; the connection must be open.
    explicit Transaction(Connection& connection);
    /// Rolls back when neither committed nor rolled back; never throws.
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    /// Makes the work permanent (keeps it in the outer unit, for a nested one); the
    /// connection's statements then commit automatically again once no unit is active.
    void commit();
    /// Undoes the work; the connection's statements then commit automatically again once no
    /// unit is active. Never throws: when the attachment is gone the work is lost with it
    /// anyway.
    void rollback() noexcept;
    bool active() const { return active_; }
    /// True for a savepoint of an outer unit.
    bool nested() const { return !savepoint_.empty(); }

  private:
    Connection& connection_;
    /// Name of the savepoint of a nested unit; empty for the outer one.
    std::string savepoint_;
    bool active_ = false;
};

}  // namespace zs::fb
