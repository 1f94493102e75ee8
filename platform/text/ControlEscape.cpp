/*
 * Escapes a UTF-8 line in a single pass over its bytes, appending each byte either unchanged or as
 * an escape; the multi-byte sequences that are escaped are recognised by their exact UTF-8 bytes.
 */
#include "platform/text/ControlEscape.h"

#include <cstdio>

namespace zs {
namespace {

// The longest text written, a backslash, 'u' and four hex digits plus the terminator, fits the
// 8-byte buffer.
void AppendHex(std::string& out, const char* form, unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, form, value);
    out += text;
}

// The code point of the two- or three-byte sequence at `at` when it is one that is escaped
// (C1 controls U+0080..U+009F, U+2028, U+2029); 0 otherwise.
unsigned EscapedSequence(std::string_view text, std::size_t at, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    // C2 80 to C2 9F encode U+0080 to U+009F, so the second byte is the code point itself: C2 85
    // gives 0x85.
    if (byte(0) == 0xC2 && at + 1 < text.size() && byte(1) >= 0x80 && byte(1) <= 0x9F) {
        length = 2;
        return byte(1);
    }
    if (byte(0) == 0xE2 && at + 2 < text.size() && byte(1) == 0x80 &&
        (byte(2) == 0xA8 || byte(2) == 0xA9)) {
        length = 3;
        // E2 80 A8 gives 0x2028 and E2 80 A9 gives 0x2029.
        return 0x2000u + 0x28u + (byte(2) - 0xA8u);
    }
    return 0;
}

}  // namespace

std::string EscapeControls(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 0;
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == 0x1B)
            out += "\\e";
        else if ((c < 0x20 && c != '\t') || c == 0x7F)
            AppendHex(out, "\\x%02X", c);
        else if (const unsigned code = EscapedSequence(utf8, i, length); code != 0) {
            AppendHex(out, "\\u%04X", code);
            i += length;
            // The whole sequence has been consumed, so the shared single-byte step is skipped.
            continue;
        } else
            out += static_cast<char>(c);
        ++i;
    }
    return out;
}

}  // namespace zs
