#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace zs {

/// Base of every error the program reports. The entry prints `typeName()`, ": " and `what()`
/// as the one error line of a failed run, and the hint, if any, on the line after.
class Error : public std::runtime_error {
  public:
    Error(std::string typeName, const std::string& message)
        : std::runtime_error(message), typeName_(std::move(typeName)) {}
    const std::string& typeName() const noexcept { return typeName_; }
    /// What the user can do about the error ("ZEITSYNC_CA_FILE names ..."); empty when
    /// nothing is known.
    const std::string& hint() const noexcept { return hint_; }
    void setHint(std::string hint) { hint_ = std::move(hint); }
    /// True for a fault of the surroundings that the next run may not meet (the service
    /// unreachable, a time-out), where the layer that raised the error knows it.
    bool temporary() const noexcept { return temporary_; }
    void setTemporary() noexcept { temporary_ = true; }

  private:
    std::string typeName_;
    std::string hint_;
    bool temporary_ = false;
};

/// The system's own errors ("Fehlermeldung", "Unbekannter Pfad! ..."); shown as "Exception".
class Exception : public Error {
  public:
    explicit Exception(const std::string& message) : Error("Exception", message) {}
};

/// A text that does not convert to the number or date-time that was asked for.
class EConvertError : public Error {
  public:
    explicit EConvertError(const std::string& message) : Error("EConvertError", message) {}
};

/// Errors of the data-access layer: Firebird's status text, or the layer's own
/// (not connected, unknown field or parameter).
class EDatabaseError : public Error {
  public:
    explicit EDatabaseError(const std::string& message, std::string typeName = "EDatabaseError")
        : Error(std::move(typeName), message) {}
};

/// What a database error says about its cause: the data that was written, or the state of the
/// database and its surroundings, which says nothing about the data.
enum class DatabaseFault {
    /// The data written is at fault (a constraint, a value that does not fit or does not
    /// convert, a trigger's refusal of the row's values); the same data fails again. Only the
    /// codes known to name such a fault give it.
    Permanent,
    /// Another user's lock, a deadlock, an update conflict, a lock time-out, or the server out
    /// of memory: the same work may succeed on a later try.
    Transient,
    /// The attachment is gone (network failure, database shut down): nothing more can be done
    /// on it.
    ConnectionLost,
    /// The database takes no more writes (disk full, an I/O error, a read-only database):
    /// nothing more can be written until somebody sees to it.
    Unwritable,
    /// A unique key is taken. By a committed row, the data is at fault; by another
    /// attachment's row that is not committed yet (which no check before the write can see),
    /// a later try may succeed. Only a second look at the committed rows tells which.
    DuplicateKey,
    /// Every other error: the database's make-up or the user's rights (a missing right, an
    /// unknown table or column, a statement that cannot be prepared, a database file that
    /// cannot be opened, a refused login, a database made read-only), which every row of the
    /// run meets alike and which says nothing about the data. Nothing more is written until
    /// somebody sees to it.
    Setup,
};

/// Whether a fault may pass without anybody doing anything, so that the next run may succeed
/// on its own: another user's lock, a lost connection, a full disk. The data's own faults and
/// the set-up's wait for a person.
constexpr bool PassesByItself(DatabaseFault fault) noexcept {
    return fault == DatabaseFault::Transient || fault == DatabaseFault::ConnectionLost ||
           fault == DatabaseFault::Unwritable;
}

/// A Firebird status vector turned into an error: SQLCODE, GDS code and the status text, and
/// what the error says about its cause.
class EFirebirdError : public EDatabaseError {
  public:
    EFirebirdError(const std::string& message, int sqlCode, long gdsCode,
                   DatabaseFault fault = DatabaseFault::Permanent)
        : EDatabaseError(message, "EFirebirdError"),
          sqlCode_(sqlCode),
          gdsCode_(gdsCode),
          fault_(fault) {
        if (PassesByItself(fault))
            setTemporary();
    }
    int sqlCode() const noexcept { return sqlCode_; }
    long gdsCode() const noexcept { return gdsCode_; }
    DatabaseFault fault() const noexcept { return fault_; }
    /// True for the faults of the surroundings, which a later try may not meet: the work is
    /// undone and left for then, never marked as the data's fault.
    bool retryable() const noexcept { return fault_ == DatabaseFault::Transient || endsRun(); }
    /// True when nothing further can succeed on this database in this run.
    bool endsRun() const noexcept {
        return fault_ == DatabaseFault::ConnectionLost || fault_ == DatabaseFault::Unwritable ||
               fault_ == DatabaseFault::Setup;
    }

  private:
    int sqlCode_;
    long gdsCode_;
    DatabaseFault fault_;
};

/// Rethrows the database error being handled with `context` (the record it concerns) before
/// its message; it keeps its type, codes and fault.
[[noreturn]] inline void RethrowNaming(const std::string& context) {
    try {
        throw;
    } catch (const EFirebirdError& e) {
        throw EFirebirdError(context + ": " + e.what(), e.sqlCode(), e.gdsCode(), e.fault());
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(context + ": " + e.what(), e.typeName());
    }
}

/// Transport failures of the HTTP client (connect, resolve, TLS); the message is curl's.
class ECurlError : public Error {
  public:
    explicit ECurlError(const std::string& message) : Error("ECurlError", message) {}
};

/// Transport errors of the Windows HTTP client (WinHTTP), certificate checks included.
class EWinHttpError : public Error {
  public:
    explicit EWinHttpError(const std::string& message) : Error("EWinHttpError", message) {}
};

/// A reply with a status outside 200-299; the message is the status line.
class EHttpError : public Error {
  public:
    EHttpError(const std::string& statusLine, long status)
        : Error("EHttpError", statusLine), status_(status) {}
    long status() const noexcept { return status_; }

  private:
    long status_;
};

/// A reply that is not the JSON document expected; the message says where.
class EJsonError : public Error {
  public:
    explicit EJsonError(const std::string& message) : Error("EJsonError", message) {}
};

/// The registry stand-in could not be read or written.
class ERegistryError : public Error {
  public:
    explicit ERegistryError(const std::string& message) : Error("ERegistryError", message) {}
};

}  // namespace zs
