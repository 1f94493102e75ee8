#pragma once

#include <string>
#include <string_view>

namespace zs {

/// A line as it may go to a terminal or a log file: every control character written out as
/// text, so that data (an employee's remark, a reply of the service) can neither break the line
/// and forge one that looks like the program's own, nor send escape sequences to a terminal.
/// Line feed, carriage return and escape become "\n", "\r" and "\e", other C0 controls and DEL
/// "\xHH", C1 controls and the Unicode line and paragraph separators "\uHHHH". Tabs, printable
/// text and other UTF-8 (umlauts) stay as they are; bytes that are no valid UTF-8 are left to
/// the output's own conversion.
std::string EscapeControls(std::string_view utf8);

}  // namespace zs
