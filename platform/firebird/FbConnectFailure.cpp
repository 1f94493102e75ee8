#include "platform/firebird/FbConnectFailure.h"

#include <ibase.h>

#include "platform/firebird/FbConnection.h"
#include "platform/run/Errors.h"

namespace zs::fb {

ConnectFailure ConnectFailure::Of(const Connection& connection, const EFirebirdError& error,
                                  std::chrono::steady_clock::duration waited) {
    if (error.gdsCode() == isc_login)
        return {Kind::LoginRefused, {}};
    if (connection.engine() == Engine::Embedded) {
        if (const ReadWriteObstacle obstacle = FindReadWriteObstacle(connection.database());
            obstacle.kind != ReadWriteObstacle::Kind::None)
            return {Kind::FileUnreachable, obstacle};
        // "operating system directive ... failed", "Can not access lock files directory":
        // with a file the account may use, its lock directory (/tmp/firebird, FIREBIRD_LOCK),
        // which the account that made it keeps to itself and its group.
        if (error.gdsCode() == isc_sys_request || error.gdsCode() == isc_lock_dir_access)
            return {Kind::LockDirectory, {}};
        return {};
    }
    // Half a second short of the limit still counts: the client's clock starts a little later.
    if (waited >=
        std::chrono::seconds(connection.connectTimeout()) - std::chrono::milliseconds(500))
        return {Kind::NoAnswer, {}};
    return {};
}

}  // namespace zs::fb
