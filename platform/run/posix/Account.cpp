#include "platform/run/Account.h"

#include "platform/run/posix/AccountName.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace zs {

std::string AccountName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(4096);
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
    return "uid " + std::to_string(uid);
}

std::string CurrentAccount() {
    return AccountName(geteuid());
}

}  // namespace zs
