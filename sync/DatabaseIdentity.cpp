#include "sync/DatabaseIdentity.h"

#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbQuery.h"
#include "platform/run/Errors.h"

namespace zs {

std::string ReportedDatabaseIdentity(fb::Connection& connection) {
    try {
        fb::Query query(connection,
                        "select MON$DATABASE_NAME, cast(MON$CREATION_DATE as varchar(30)) "
                        "from MON$DATABASE");
        query.open();
        if (query.eof())
            return {};
        const std::string name = query.field(std::size_t{0}).asString();
        const std::string created = query.field(std::size_t{1}).asString();
        query.close();
        return name.empty() ? std::string() : "DATABASE:" + name + "@" + created;
    } catch (const EDatabaseError&) {
        // A server without the monitoring tables: the configured name is all there is.
        return {};
    }
}

}  // namespace zs
