#pragma once

namespace zs::fb {

class Connection;

/// A unit of work on a connection: while it is active, every statement, table and data set
/// of the connection runs in it instead of the connection's autocommit transaction, and
/// nothing of it is visible to others or survives a crash until `commit()`. Ended without a
/// commit (an error passing, an explicit `rollback()`), everything it did is undone. One at a
/// time per connection; not copyable or movable.
class Transaction {
  public:
    /// Starts the unit of work; the connection must be open.
    explicit Transaction(Connection& connection);
    /// Rolls back when neither committed nor rolled back; never throws.
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    /// Makes the work permanent; the connection's statements then commit automatically again.
    void commit();
    /// Undoes the work; the connection's statements then commit automatically again. Never
    /// throws: when the attachment is gone the work is lost with it anyway.
    void rollback() noexcept;
    bool active() const { return active_; }

  private:
    Connection& connection_;
    bool active_ = false;
};

}  // namespace zs::fb
