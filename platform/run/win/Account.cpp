/*
 * Gives the name of the account the process runs under as UTF-8, or a fixed placeholder when
 * Windows cannot report it.
 */
#include "platform/run/Account.h"

#include <windows.h>

#include "platform/text/win/WideText.h"

namespace zs {

std::string CurrentAccount() {
    wchar_t name[257] = {};
    DWORD size = 257;
    if (!GetUserNameW(name, &size))
        return "(unbekanntes Konto)";
    return win::Narrow(name);
}

std::string CurrentAccountLoginName() {
    return CurrentAccount();
}

}  // namespace zs
