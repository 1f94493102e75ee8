#pragma once

#include <string>

namespace zs {

/// The account the program runs as, for messages: its name and, on POSIX systems, its number
/// ("nobody (uid 65534)").
std::string CurrentAccount();
/// The account's name alone, as commands such as adduser take it ("nobody"); its number when
/// the system knows no name for it.
std::string CurrentAccountLoginName();

}  // namespace zs
