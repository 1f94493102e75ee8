/*
 * Names accounts for messages by looking their numbers up in the system's user database with the
 * re-entrant getpwuid_r; the current account is the effective user id.
 */
#include "platform/run/Account.h"

#include "platform/run/posix/AccountName.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace zs {

namespace {

// The name the system knows for `uid`; empty when it knows none.
std::string LoginName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    // The entry's strings must fit in 4096 bytes. When they don't, getpwuid_r fails and the
    // account is shown by number alone.
    std::vector<char> buffer(4096);
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->pw_name;
    return {};
}

}  // namespace

std::string AccountName(uid_t uid) {
    if (const std::string name = LoginName(uid); !name.empty())
        return name + " (uid " + std::to_string(uid) + ")";
    return "uid " + std::to_string(uid);
}

std::string CurrentAccount() {
    return AccountName(geteuid());
}

std::string CurrentAccountLoginName() {
    const std::string name = LoginName(geteuid());
    // Without a name the bare number is returned, for example "1234", unlike AccountName's "uid
    // 1234".
    return name.empty() ? std::to_string(geteuid()) : name;
}

}  // namespace zs
