/*
 * Looks up the account named zeitsync; a system without it has no service account, and Find
 * returns nullopt.
 */
#include "platform/run/posix/ServiceAccount.h"

#include <pwd.h>

namespace zs {

std::optional<ServiceAccount> ServiceAccount::Find() {
    const passwd* account = getpwnam("zeitsync");
    if (account == nullptr)
        return std::nullopt;
    return ServiceAccount{account->pw_uid, account->pw_gid};
}

}  // namespace zs
