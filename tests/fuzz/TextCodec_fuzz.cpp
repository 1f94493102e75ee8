// The text codec: whatever bytes come in, what is meant to be UTF-8 comes out as valid UTF-8,
// conversions to and from the single-byte charsets round-trip, and case mapping keeps one
// character for one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/text/TextCodec.h"

namespace {

using zs::fuzz::Require;

// Well-formed UTF-8 by the table of byte ranges of RFC 3629, section 4: no overlong forms,
// no surrogates, nothing above U+10FFFF. Counts the characters of valid text.
bool ValidUtf8(std::string_view s, std::size_t* characters = nullptr) {
    std::size_t count = 0;
    // count is raised once per character read; i then jumps over the whole encoded sequence.
    for (std::size_t i = 0; i < s.size(); ++count) {
        const auto b = [&](std::size_t k) {
            // Past the end, b gives 0x100, which lies in no range below, so a sequence cut short
            // (e.g. "\xC3" as the last byte) gets length 0 and the text is invalid.
            return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0x100u;
        };
        const auto in = [](unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; };
        const unsigned b0 = b(0);
        std::size_t len = 0;
        // Lead bytes 0x80–0xC1 and 0xF5–0xFF match no branch and keep length 0. This rejects stray
        // continuation bytes and overlong two-byte forms such as C0 80.
        if (b0 <= 0x7F)
            len = 1;
        else if (in(b0, 0xC2, 0xDF))
            len = in(b(1), 0x80, 0xBF) ? 2 : 0;
        else if (b0 == 0xE0)
            len = in(b(1), 0xA0, 0xBF) && in(b(2), 0x80, 0xBF) ? 3 : 0;
        else if (in(b0, 0xE1, 0xEC) || in(b0, 0xEE, 0xEF))
            len = in(b(1), 0x80, 0xBF) && in(b(2), 0x80, 0xBF) ? 3 : 0;
        else if (b0 == 0xED)
            len = in(b(1), 0x80, 0x9F) && in(b(2), 0x80, 0xBF) ? 3 : 0;
        else if (b0 == 0xF0)
            len = in(b(1), 0x90, 0xBF) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
        else if (in(b0, 0xF1, 0xF3))
            len = in(b(1), 0x80, 0xBF) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
        else if (b0 == 0xF4)
            len = in(b(1), 0x80, 0x8F) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
        if (len == 0)
            return false;
        i += len;
    }
    // The count is written only for valid text; callers that read it pass text that SanitizeUtf8
    // has already made valid.
    if (characters != nullptr)
        *characters = count;
    return true;
}

bool IsAscii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::string Decoded(std::string_view bytes, std::string_view charset) {
    std::string out;
    // Any failure to decode, or decoded text that is not valid UTF-8, stops the run through
    // Require.
    Require(zs::DecodeToUtf8(bytes, charset, out), "a charset the system knows is decoded");
    Require(ValidUtf8(out), "decoded text is valid UTF-8");
    return out;
}

void CheckUtf8Repair(std::string_view bytes) {
    const std::string repaired = zs::SanitizeUtf8(bytes);
    Require(ValidUtf8(repaired), "repaired text is valid UTF-8");
    Require(!ValidUtf8(bytes) || repaired == bytes, "valid UTF-8 is left as it is");
    // Decoding arbitrary bytes as UTF-8 must repair them exactly as SanitizeUtf8 does.
    Require(Decoded(bytes, "utf-8") == repaired, "decoding UTF-8 repairs it");
}

void CheckLatin1(std::string_view bytes) {
    const std::string utf8 = zs::Latin1ToUtf8(bytes);
    Require(ValidUtf8(utf8), "Latin-1 becomes valid UTF-8");
    // Each of the 256 byte values is one Latin-1 character, so the way back must give the input
    // byte for byte.
    Require(zs::Utf8ToLatin1(utf8) == bytes, "Latin-1 round-trips through UTF-8");
    Require(Decoded(bytes, "ISO-8859-1") == utf8, "both Latin-1 decoders agree");
    std::size_t characters = 0;
    const std::string repaired = zs::SanitizeUtf8(bytes);
    ValidUtf8(repaired, &characters);
    // The repaired text may contain characters outside Latin-1, yet the check still demands
    // exactly one output byte for each character.
    Require(zs::Utf8ToLatin1(repaired).size() == characters, "Latin-1 has one byte per character");
}

void CheckCp1252(std::string_view bytes) {
    // The five positions the code page leaves unassigned cannot come back.
    std::string expected(bytes);
    // Windows-1252 leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D unassigned. Each of these is expected
    // back as '?', so an input of 0x81 must come back as "?".
    for (char& c : expected)
        if (const auto u = static_cast<unsigned char>(c);
            u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D)
            c = '?';
    const std::string utf8 = Decoded(bytes, "Windows-1252");
    Require(zs::Utf8ToCp1252(utf8) == expected, "Windows-1252 round-trips through UTF-8");
    Require(zs::EncodeFromUtf8(utf8, "cp1252") == expected, "both Windows-1252 encoders agree");
}

void CheckIconvCharsets(std::string_view bytes) {
    // Through iconv: every byte of ISO-8859-15 is a character, so the way back is exact.
    const std::string utf8 = Decoded(bytes, "iso-8859-15");
    Require(zs::EncodeFromUtf8(utf8, "ISO-8859-15") == bytes,
            "ISO-8859-15 round-trips through UTF-8");
    // UTF-16LE decoding must succeed for any byte string, including odd lengths and broken pairs,
    // and its output is reused below as input known to be valid UTF-8.
    const std::string wide = Decoded(bytes, "UTF-16LE");
    // The raw bytes are passed as if they were UTF-8, so even invalid input may give at most one
    // ASCII byte per input byte.
    Require(zs::EncodeFromUtf8(bytes, "us-ascii").size() <= bytes.size(),
            "ASCII has at most one byte per input byte");
    Require(IsAscii(zs::EncodeFromUtf8(wide, "US-ASCII")), "ASCII output is ASCII");
}

void CheckCase(std::string_view bytes) {
    const std::string upper = zs::UpperCase(bytes);
    Require(ValidUtf8(upper), "upper-cased text is valid UTF-8");
    // Upper-casing invalid bytes must give the same result as upper-casing their repaired form.
    Require(upper == zs::UpperCase(zs::SanitizeUtf8(bytes)),
            "upper-casing repairs like SanitizeUtf8");
    std::size_t before = 0;
    std::size_t after = 0;
    ValidUtf8(zs::SanitizeUtf8(bytes), &before);
    ValidUtf8(upper, &after);
    // Equal counts forbid any mapping that changes length, such as 'ß' becoming the two characters
    // "SS".
    Require(before == after, "upper-casing keeps one character for one");
    if (IsAscii(bytes))
        Require(upper == zs::AsciiUpperCase(bytes), "ASCII upper-cases as ASCII");
    Require(zs::AsciiEqualsNoCase(bytes, zs::AsciiUpperCase(bytes)),
            "a text equals its ASCII upper case without regard to case");

    const std::string_view trimmed = zs::TrimBlanks(bytes);
    Require(zs::TrimBlanks(trimmed) == trimmed, "trimming twice changes nothing");
    // The trimmed result must still be found inside the original bytes.
    Require(bytes.find(trimmed) != std::string_view::npos, "trimming keeps the middle");
}

}  // namespace

// Each input passes through every check in turn; the first Require that fails stops the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckUtf8Repair(bytes);
    CheckLatin1(bytes);
    CheckCp1252(bytes);
    CheckIconvCharsets(bytes);
    CheckCase(bytes);
    return 0;
}
