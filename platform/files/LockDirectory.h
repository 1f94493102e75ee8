#pragma once

#include <string>

namespace zs {

/// Where the run locks live: the machine-wide directory (/run/zeitsync, made by the package or
/// by root's first run, ZEITSYNC_MACHINE_LOCK_DIR at build time) for every account that may
/// write it (root, the service account), whatever its environment, so that all their runs
/// exclude each other;
/// else ZEITSYNC_LOCK_DIR when set (the administrator's choice, which the accounts of a group
/// may share, but others may not write); else a directory that only the running account can
/// write: $RUNTIME_DIRECTORY (a service's runtime directory), $XDG_RUNTIME_DIR/zeitsync
/// (created), or <temporary directory>/zeitsync-<uid> (created 0700). A directory another
/// account could have planted or can write to is refused with Exception naming it and what is
/// wrong, never used. On Windows: ZEITSYNC_LOCK_DIR when set, else the machine-wide
/// %ProgramData%\zeitsync (made when missing, for its owner, the administrators and the
/// system), for every account.
std::string RunLockDirectory();

/// Which of the places above `RunLockDirectory` took, for messages ("ZEITSYNC_LOCK_DIR", ...).
std::string RunLockDirectorySource();

/// Whether this account's runs share the machine's places with the service: root, and every
/// account that may write the machine-wide lock directory (on Windows every account). Their
/// state directory is then the service's too.
bool SharesMachinePlaces();

}  // namespace zs
