#pragma once

#include <string>

namespace zs {

namespace fb {
class Connection;
}

/// What the server reports about the database `connection` is attached to: its file on the
/// server and the time it was created (MON$DATABASE). Two names for one database (an alias,
/// "localhost" and "127.0.0.1", another port spelling) give the same text; a database put in
/// its place under the same name does not. Empty when the server does not tell.
std::string ReportedDatabaseIdentity(fb::Connection& connection);

}  // namespace zs
