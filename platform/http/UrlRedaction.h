#pragma once

#include <string>
#include <string_view>

namespace zs {

/// The address with the user information ("user:password@") of its authority replaced by
/// "***@", for messages and logs; other addresses come back unchanged.
std::string WithoutUserInfo(std::string_view url);

}  // namespace zs
