#pragma once

#include <string>

namespace zs {

/// The console sink of the progress log.
class TMyLog {
  public:
    /// Writes the local date and time, two blanks and the message as one console line; one
    /// trailing line feed of the message is dropped.
    static void Log2Console(const std::string& aStr);
    /// The line `Log2Console` writes: time stamp, two blanks, the message less one trailing
    /// line feed.
    static std::string Stamped(const std::string& aStr);
};

}  // namespace zs
