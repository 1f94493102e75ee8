/*
 * Converts text between UTF-8 and a charset named by string using Windows code pages, going
 * through UTF-16 in both directions, and upper-cases single code points with the invariant locale.
 * CodePageOf resolves the name first. An unknown name, or a UTF-16 code page, makes both
 * conversions return false. Lengths above INT_MAX throw, because the Windows calls count in int.
 */
#include "platform/text/SystemCodec.h"

#include <climits>

#include "platform/run/Errors.h"
#include "platform/text/IntegerText.h"
#include "platform/text/TextCodec.h"
#include "platform/text/win/WideText.h"

namespace zs::detail {
namespace {

struct NamedCodePage {
    const char* name;
    UINT codePage;
};

// Looked up before the numeric prefixes and compared without regard to ASCII case, so "ASCII"
// gives 20127 and "ibm850" is found here.
constexpr NamedCodePage kCodePages[] = {
    {"us-ascii", 20127},   {"ascii", 20127},      {"iso-8859-2", 28592},  {"iso-8859-3", 28593},
    {"iso-8859-4", 28594}, {"iso-8859-5", 28595}, {"iso-8859-6", 28596},  {"iso-8859-7", 28597},
    {"iso-8859-8", 28598}, {"iso-8859-9", 28599}, {"iso-8859-13", 28603}, {"iso-8859-15", 28605},
    {"koi8-r", 20866},     {"koi8-u", 21866},     {"shift_jis", 932},     {"euc-jp", 20932},
    {"gb2312", 936},       {"gbk", 936},          {"big5", 950},          {"euc-kr", 51949},
    {"ibm850", 850},       {"ibm437", 437},       {"utf-16le", 1200},     {"utf-16be", 1201},
};

// Windows code page of a charset name (any case): the table above, "windows-NNNN", "cpNNN" or
// "ibmNNN".
UINT CodePageOf(const std::string& name) {
    for (const auto& entry : kCodePages)
        if (AsciiEqualsNoCase(name, entry.name))
            return entry.codePage;
    // E.g. "windows-1252" gives 1252 and "CP437" gives 437; the number must be between 1 and 65535
    // and a code page Windows reports as valid, otherwise the result is 0.
    for (const std::string_view prefix : {"windows-", "cp", "ibm"}) {
        if (name.size() > prefix.size() &&
            AsciiEqualsNoCase(std::string_view(name).substr(0, prefix.size()), prefix)) {
            const auto cp = ParseInt32(std::string_view(name).substr(prefix.size()));
            if (cp && *cp > 0 && *cp < 65536 && IsValidCodePage(static_cast<UINT>(*cp)))
                return static_cast<UINT>(*cp);
        }
    }
    return 0;
}

int SizeOf(std::size_t size) {
    if (size > INT_MAX)
        throw Exception("Text zu lang für Windows");
    return static_cast<int>(size);
}

}  // namespace

bool SystemDecode(std::string_view bytes, const std::string& charset, std::string& out) {
    const UINT cp = CodePageOf(charset);
    // 1200 and 1201 are the table's UTF-16 entries, which these byte conversions refuse.
    if (cp == 0 || cp == 1200 || cp == 1201)
        return false;
    if (bytes.empty()) {
        out.clear();
        return true;
    }
    const int size = SizeOf(bytes.size());
    // The first call, with no buffer, returns the UTF-16 length; the second fills a string of
    // exactly that size.
    const int n = MultiByteToWideChar(cp, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(cp, 0, bytes.data(), size, wide.data(), n);
    out = win::Narrow(wide);
    return true;
}

bool SystemEncode(std::string_view utf8, const std::string& charset, std::string& out) {
    const UINT cp = CodePageOf(charset);
    if (cp == 0 || cp == 1200 || cp == 1201)
        return false;
    const std::wstring wide = win::Widen(utf8);
    if (wide.empty()) {
        out.clear();
        return true;
    }
    const int size = SizeOf(wide.size());
    const char fallback = '?';
    // Without WC_NO_BEST_FIT_CHARS Windows would turn an "ł" into an "l"; the program wants
    // a visible '?' for every character the code page lacks.
    const DWORD flags = cp == 20127 || cp >= 50000 ? 0 : WC_NO_BEST_FIT_CHARS;
    // Each character the code page lacks becomes the fallback '?'; the null last argument means
    // the caller is not told whether that happened.
    const int n = WideCharToMultiByte(cp, flags, wide.data(), size, nullptr, 0, &fallback, nullptr);
    std::string result(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(cp, flags, wide.data(), size, result.data(), n, &fallback, nullptr);
    out = std::move(result);
    return true;
}

char32_t UpperCodePoint(char32_t cp) {
    wchar_t in[2];
    int length = 1;
    // A code point above the BMP is split into a surrogate pair: U+10428 becomes D801 DC28, its
    // uppercase D801 DC00 is joined back into U+10400.
    if (cp >= 0x10000) {
        in[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
        in[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        length = 2;
    } else {
        in[0] = static_cast<wchar_t>(cp);
    }
    wchar_t upper[4] = {};
    const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, in, length, upper, 4,
                                nullptr, nullptr, 0);
    // Any other result, e.g. 0 on failure or an uppercase form of a different length, leaves the
    // code point unchanged.
    if (n == 1)
        return static_cast<char32_t>(upper[0]);
    if (n == 2 && upper[0] >= 0xD800 && upper[0] < 0xDC00)
        return 0x10000 + ((static_cast<char32_t>(upper[0]) - 0xD800) << 10) +
               (static_cast<char32_t>(upper[1]) - 0xDC00);
    return cp;
}

}  // namespace zs::detail
