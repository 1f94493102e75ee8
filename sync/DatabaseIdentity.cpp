#include "sync/DatabaseIdentity.h"

#include <filesystem>

#include "platform/files/FileSystem.h"
#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbQuery.h"
#include "platform/run/Errors.h"

namespace zs {

namespace {

std::string Identity(const std::string& name, const std::string& created) {
    return name.empty() ? std::string() : "DATABASE:" + name + "@" + created;
}

}  // namespace

std::string ReportedDatabaseIdentity(fb::Connection& connection, const std::string& original) {
    try {
        fb::Query query(connection,
                        "select MON$DATABASE_NAME, cast(MON$CREATION_DATE as varchar(30)) "
                        "from MON$DATABASE");
        query.open();
        if (query.eof())
            return {};
        std::string name = query.field(std::size_t{0}).asString();
        const std::string created = query.field(std::size_t{1}).asString();
        query.close();
        if (!original.empty() && !name.empty()) {
            // The engine names a file by its path with every link resolved.
            std::error_code ec;
            const auto canonical = std::filesystem::canonical(PathFromUtf8(original), ec);
            name = ec ? original : Utf8FromPath(canonical);
        }
        return Identity(name, created);
    } catch (const EDatabaseError&) {
        // A server without the monitoring tables: the configured name is all there is.
        return {};
    }
}

}  // namespace zs
