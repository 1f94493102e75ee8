#pragma once

#include <string>

namespace zs {

/// Where the run locks live: the machine-wide directory (/run/zeitsync, made by the package;
/// ZEITSYNC_MACHINE_LOCK_DIR at build time) for every account that may write it (root, the
/// service account), whatever its environment, so that all their runs exclude each other;
/// else ZEITSYNC_LOCK_DIR when set (the administrator's choice, which the accounts of a group
/// may share, but others may not write); else a directory that only the running account can
/// write: $RUNTIME_DIRECTORY (a service's runtime directory), $XDG_RUNTIME_DIR/zeitsync
/// (created), or <temporary directory>/zeitsync-<uid> (created 0700). A directory another
/// account could have planted or can write to is refused with Exception naming it and what is
/// wrong, never used. On Windows: the account's own temporary directory.
std::string RunLockDirectory();

/// Which of the places above `RunLockDirectory` took, for messages ("ZEITSYNC_LOCK_DIR", ...).
std::string RunLockDirectorySource();

}  // namespace zs
