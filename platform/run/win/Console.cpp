#include "platform/run/Console.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "platform/text/ControlEscape.h"
#include "platform/text/TextCodec.h"
#include "platform/text/win/WideText.h"

namespace zs::console {
namespace {

// The code page of the console, or of the console a new one would get when the program runs
// without one (started by a scheduler with its output in a file).
std::string ConsoleCharset() {
    UINT cp = GetConsoleOutputCP();
    if (cp == 0)
        cp = GetOEMCP();
    return cp == CP_UTF8 ? "utf-8" : "cp" + std::to_string(cp);
}

}  // namespace

void WriteLine(std::string_view text) {
    const std::string utf8 = EscapeControls(text);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    std::fflush(stdout);
    if (out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)) {
        // A real console shows every character, whatever its code page.
        const std::wstring line = win::Widen(std::string(utf8) + "\r\n");
        DWORD written = 0;
        WriteConsoleW(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    // Redirected: bytes in the console code page, CR LF written as they are.
    static const int binary = _setmode(_fileno(stdout), _O_BINARY);
    (void)binary;
    std::string line = EncodeFromUtf8(utf8, ConsoleCharset());
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace zs::console
