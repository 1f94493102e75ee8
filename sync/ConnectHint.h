#pragma once

#include <string>

namespace zs {

namespace fb {
class Connection;
struct ConnectFailure;
}  // namespace fb

/// Connects `connection`, as the run and -check do. A failed connect raises its
/// EFirebirdError with the hint of `ConnectHint` when one is known.
void ConnectWithHint(fb::Connection& connection);

/// What to do about a connect to `connection`'s database that failed for `failure`: another
/// login, the directory the account may not enter and the group that opens it, the file that
/// is missing or whose permissions keep the account out, the read-only file system of a
/// service's sandbox, Firebird's lock directory, a server that did not answer in time. Empty
/// when nothing better than the error is known.
std::string ConnectHint(const fb::Connection& connection, const fb::ConnectFailure& failure);

}  // namespace zs
