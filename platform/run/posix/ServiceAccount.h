#pragma once

#include <sys/types.h>

#include <optional>

namespace zs {

/// The account the package runs the service as (zeitsync), when this system has it: root's
/// runs and its runs share the machine's lock directory and the service's state directory,
/// and what either makes there must stay usable by the other.
struct ServiceAccount {
    uid_t uid = 0;
    /// Its primary group, which the package gives the places they share.
    gid_t gid = 0;

    static std::optional<ServiceAccount> Find();
};

}  // namespace zs
