#include "platform/run/Console.h"

#include <stdio_ext.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/text/ControlEscape.h"
#include "platform/text/Locale.h"
#include "platform/text/TextCodec.h"

namespace zs::console {
namespace {

// A reader that has gone away (`zeitsync -v | head -2`) must not end the run with SIGPIPE
// between the download's commit and its delete request: writes to the closed pipe fail with
// EPIPE instead, and the lines are dropped.
void IgnoreClosedPipes() {
    static const bool ignored = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)ignored;
}

}  // namespace

void WriteLine(std::string_view text) {
    const std::string utf8 = EscapeControls(text);
    IgnoreClosedPipes();
    std::string line = EncodeFromUtf8(utf8, locale::Charset());
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    if (std::fflush(stdout) != 0) {
        // What could not be written is dropped rather than kept for a later line.
        __fpurge(stdout);
        std::clearerr(stdout);
    }
}

}  // namespace zs::console
