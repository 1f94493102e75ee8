/*
 * Writes each log line to the console after the local date-time and two blanks, with one trailing
 * newline dropped.
 */
#include "sync/MyLog.h"

#include <string_view>

#include "platform/Console.h"
#include "platform/DateTime.h"
#include "platform/Locale.h"

namespace zs {

void TMyLog::Log2Console(const std::string& aStr) {
    std::string_view text(aStr);
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    console::WriteLine(locale::FormatDateTime(NowLocal()) + "  " + std::string(text));
}

}  // namespace zs
