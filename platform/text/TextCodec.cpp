/*
 * Converts between UTF-8, the program's inner form, and other charsets at its edges. NextCodePoint
 * decodes every UTF-8 input and turns each bad byte into U+FFFD; AppendUtf8 writes code points
 * back. The validators, converters and upper-casing are loops over these two. UTF-8, Latin-1 and
 * Windows-1252 are recognised here by upper-cased name; other charsets go to the system codec
 * under the upper-cased name.
 */
#include "platform/text/TextCodec.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/text/SystemCodec.h"

namespace zs {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at `pos`; an invalid one yields U+FFFD and consumes one byte.
char32_t NextCodePoint(std::string_view s, std::size_t& pos) {
    // The caller keeps pos < s.size(). The lead byte fixes the length and the smallest value that
    // length may carry; any other lead form, a stray continuation byte included, is replaced at
    // once.
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    // A sequence cut short by the end consumes one byte, and each of its remaining bytes then
    // becomes its own U+FFFD.
    if (pos + len > s.size()) {
        ++pos;
        return kReplacement;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and surrogates: C0 AF decodes to 0x2F, below
    // the minimum 0x80, and yields two U+FFFD, one per byte.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += len;
    return cp;
}

// A U+FFFD that took one byte stands for an invalid sequence; a real one takes three.
bool IsValidUtf8(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t start = pos;
        if (NextCodePoint(s, pos) == kReplacement && pos - start == 1)
            return false;
    }
    return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
    // Expects a code point up to U+10FFFF; U+00E4 becomes C3 A4.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Windows-1252 0x80..0x9F; 0 marks the five unassigned positions.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Charset names arrive in any case; these compare them upper-cased.
bool IsUtf8Name(const std::string& u) {
    return u == "UTF-8" || u == "UTF8";
}
bool IsLatin1Name(const std::string& u) {
    return u == "ISO-8859-1" || u == "ISO8859-1" || u == "ISO_8859-1" || u == "LATIN1" ||
           u == "L1" || u == "ISO8859_1";
}
bool IsCp1252Name(const std::string& u) {
    return u == "WINDOWS-1252" || u == "CP1252" || u == "WIN1252";
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        // Only 0x80..0x9F need the table, at index byte - 0x80; every other byte is the code point
        // of the same number, and unassigned ones become U+FFFD.
        if (c >= 0x80 && c < 0xA0) {
            const char16_t m = kCp1252High[c - 0x80];
            AppendUtf8(out, m ? m : kReplacement);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

}  // namespace

std::string Utf8ToLatin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = NextCodePoint(utf8, pos);
        // An invalid sequence arrives as U+FFFD and so also becomes '?'.
        out += cp <= 0xFF ? static_cast<char>(cp) : '?';
    }
    return out;
}

std::string Latin1ToUtf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size() + latin1.size() / 8);
    for (const char byte : latin1)
        AppendUtf8(out, static_cast<unsigned char>(byte));
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = NextCodePoint(utf8, pos);
        // ASCII and U+00A0..U+00FF keep their byte; everything else, U+0080..U+009F included, is
        // looked up by value and written as 0x80 plus its index, or '?'.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        const auto it = std::find(kCp1252High.begin(), kCp1252High.end(), cp);
        out += (it != kCp1252High.end() && cp != 0)
                   ? static_cast<char>(0x80 + (it - kCp1252High.begin()))
                   : '?';
    }
    return out;
}

std::string SanitizeUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();)
        AppendUtf8(out, NextCodePoint(bytes, pos));
    return out;
}

bool DecodeOwnedToUtf8(std::string&& bytes, std::string_view charset, std::string& out) {
    // Valid UTF-8 is moved into out; invalid UTF-8 or another charset goes through DecodeToUtf8 on
    // a view of `bytes`, which stays intact.
    if (IsUtf8Name(AsciiUpperCase(charset)) && IsValidUtf8(bytes)) {
        out = std::move(bytes);
        return true;
    }
    return DecodeToUtf8(std::string_view(bytes), charset, out);
}

bool DecodeToUtf8(std::string_view bytes, std::string_view charset, std::string& out) {
    const std::string name = AsciiUpperCase(charset);
    if (IsUtf8Name(name)) {
        out = SanitizeUtf8(bytes);
        return true;
    }
    if (IsLatin1Name(name)) {
        out = Latin1ToUtf8(bytes);
        return true;
    }
    if (IsCp1252Name(name)) {
        out = Cp1252ToUtf8(bytes);
        return true;
    }
    std::string decoded;
    if (!detail::SystemDecode(bytes, name, decoded))
        return false;
    // Sanitized again so out is valid UTF-8 whatever the system codec produced; on an unknown
    // charset out is left alone.
    out = SanitizeUtf8(decoded);
    return true;
}

std::string EncodeFromUtf8(std::string_view utf8, std::string_view charset) {
    const std::string name = AsciiUpperCase(charset);
    // UTF-8 input is returned as it is, invalid sequences included.
    if (IsUtf8Name(name))
        return std::string(utf8);
    if (IsLatin1Name(name))
        return Utf8ToLatin1(utf8);
    if (IsCp1252Name(name))
        return Utf8ToCp1252(utf8);
    if (name == "ANSI_X3.4-1968" || name == "US-ASCII" || name == "ASCII") {
        std::string out;
        for (std::size_t pos = 0; pos < utf8.size();) {
            const char32_t cp = NextCodePoint(utf8, pos);
            out += cp < 0x80 ? static_cast<char>(cp) : '?';
        }
        return out;
    }
    std::string encoded;
    // The system codec gets sanitized input; when it fails, the UTF-8 text is returned unchanged.
    if (!detail::SystemEncode(SanitizeUtf8(utf8), name, encoded))
        return std::string(utf8);
    return encoded;
}

std::string UpperCase(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t cp = NextCodePoint(utf8, pos);
        // ASCII is mapped here and the rest per code point by the system; each code point stays
        // one, and invalid bytes come out as U+FFFD.
        if (cp < 0x80) {
            if (cp >= 'a' && cp <= 'z')
                cp -= 'a' - 'A';
        } else {
            cp = detail::UpperCodePoint(cp);
        }
        AppendUtf8(out, cp);
    }
    return out;
}

bool AsciiEqualsNoCase(std::string_view a, std::string_view b) {
    // The size check spares both copies for texts of different lengths.
    return a.size() == b.size() && AsciiUpperCase(a) == AsciiUpperCase(b);
}

std::string_view TrimBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kBlanks);
    // Empty or all-blank text gives an empty view; otherwise the result points into `text`.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string AsciiUpperCase(std::string_view text) {
    std::string r(text);
    // Bytes from 0x80 up pass unchanged, so multibyte sequences survive.
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    return r;
}

std::string Utf8Shortened(std::string_view utf8, std::size_t limit) {
    if (utf8.size() <= limit)
        return std::string(utf8);
    std::size_t end = limit;
    // utf8[limit] exists because the text is longer than limit; the cut moves back over
    // continuation bytes, so "aä" (61 C3 A4) with limit 2 keeps "a". The marker comes on top of
    // limit.
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    return std::string(utf8.substr(0, end)) + " ...";
}

std::string Utf8FirstCharacters(std::string_view utf8, std::size_t characters) {
    std::size_t counted = 0;
    // Counts lead bytes; the (characters + 1)th one ends the prefix: "aäb" with 2 gives "aä", and
    // 0 gives an empty string.
    for (std::size_t i = 0; i < utf8.size(); ++i)
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && ++counted > characters)
            return std::string(utf8.substr(0, i));
    return std::string(utf8);
}

}  // namespace zs
