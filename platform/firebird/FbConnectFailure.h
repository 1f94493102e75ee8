#pragma once

#include <chrono>
#include <string>

#include "platform/files/FileSystem.h"

namespace zs {
class EFirebirdError;
}

namespace zs::fb {

class Connection;

/// Why a connect to a database failed, as far as the error and, for a database file the
/// engine opens in this process, the file and its path tell. The engine reports a directory
/// it may not enter as a file it cannot open, and a file on a file system mounted read-only
/// as a lack of permission: only a look at the path tells these apart.
struct ConnectFailure {
    enum class Kind {
        /// Nothing more is known than the error says.
        Unknown,
        /// The user name and password were not accepted.
        LoginRefused,
        /// The database file, its directories or its file system keep the account out:
        /// `obstacle` says which.
        FileUnreachable,
        /// The engine's lock directory may not be used by the account.
        LockDirectory,
        /// The server did not answer within the connect time-out.
        NoAnswer,
    };
    Kind kind = Kind::Unknown;
    ReadWriteObstacle obstacle;

    /// Classifies `error`, raised by a connect to `connection` that had waited `waited`.
    static ConnectFailure Of(const Connection& connection, const EFirebirdError& error,
                             std::chrono::steady_clock::duration waited);
};

}  // namespace zs::fb
