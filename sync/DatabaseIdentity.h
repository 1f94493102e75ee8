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
///
/// `original`: the embedded database file of which `connection` opened a private copy; the
/// text is then what a connection to the original would be told (the copy keeps its creation
/// time).
std::string ReportedDatabaseIdentity(fb::Connection& connection, const std::string& original = {});

}  // namespace zs
