#pragma once

#include <sys/types.h>

#include <string>

namespace zs {

/// An account by its number, for messages: "nobody (uid 65534)", or "uid 1234" when the
/// system knows no name for it.
std::string AccountName(uid_t uid);

}  // namespace zs
