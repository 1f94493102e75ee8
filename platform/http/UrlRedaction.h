#pragma once

#include <string>
#include <string_view>

namespace zs {

/// The address with the user information ("user:password@") of its authority replaced by
/// "***@", for messages and logs; other addresses come back unchanged.
std::string WithoutUserInfo(std::string_view url);

/// The address as a message may show it: without user information and without its query and
/// fragment, which carry the firm's password digest (all the service checks).
std::string ForMessage(std::string_view url);

}  // namespace zs
