/*
 * Writes progress messages to the console, each prefixed with the locale's current date and time
 * and two blanks.
 */
#include "sync/log/MyLog.h"

#include <string_view>

#include "platform/run/Console.h"
#include "platform/text/DateTime.h"
#include "platform/text/Locale.h"

namespace zs {

void TMyLog::Log2Console(const std::string& aStr) {
    console::WriteLine(Stamped(aStr));
}

std::string TMyLog::Stamped(const std::string& aStr) {
    std::string_view text(aStr);
    // Only one line feed goes: "a\n\n" becomes "a\n".
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    return locale::FormatDateTime(NowLocal()) + "  " + std::string(text);
}

}  // namespace zs
