#pragma once

#include <firebird/Interface.h>
#include <ibase.h>

namespace zs::fb::detail {

/// The two entry points the program takes from the Firebird client. On Linux the client is
/// linked; on Windows fbclient.dll is loaded at the first use, so that a machine without it
/// gets an error naming the DLL instead of a loader dialog.
Firebird::IMaster* ClientMaster();
ISC_LONG ClientSqlCode(const ISC_STATUS* status);

}  // namespace zs::fb::detail
