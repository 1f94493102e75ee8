#pragma once

#include <functional>
#include <string>

namespace zs {

/// The log event: takes one message; may be empty (unbound), and then messages are dropped.
using TLogString = std::function<void(const std::string& aStr)>;

}  // namespace zs
