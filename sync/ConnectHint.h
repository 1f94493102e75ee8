#pragma once

#include <chrono>
#include <string>

namespace zs {

class EFirebirdError;

namespace fb {
class Connection;
}

/// What to do about a connect to `connection`'s database that failed with `error` after
/// `waited`: the file the account may not open (naming both), Firebird's lock directory, a
/// server that did not answer in time. Empty when nothing better than the error is known.
std::string ConnectHint(const fb::Connection& connection, const EFirebirdError& error,
                        std::chrono::steady_clock::duration waited);

}  // namespace zs
