/*
 * Converts a UTF-8 line to the locale's character set, ends it with CR LF, writes it to standard
 * output and flushes, ignoring the write results.
 */
#include "platform/Console.h"

#include <cstdio>
#include <string>

#include "platform/Locale.h"
#include "platform/TextCodec.h"

namespace zs::console {

void WriteLine(std::string_view utf8) {
    std::string line = EncodeFromUtf8(utf8, locale::Charset());
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace zs::console
