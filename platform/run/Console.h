#pragma once

#include <string_view>

namespace zs::console {

/// Writes one line to standard output in the locale's character set, its control characters
/// escaped (EscapeControls), ended by CR LF, and flushes it. Output errors (a closed pipe) are
/// ignored: logging never fails a run.
void WriteLine(std::string_view utf8);

}  // namespace zs::console
