#pragma once

#include <string>

namespace zs {

/// The account the program runs as, for messages: its name and, on POSIX systems, its number
/// ("nobody (uid 65534)").
std::string CurrentAccount();

}  // namespace zs
