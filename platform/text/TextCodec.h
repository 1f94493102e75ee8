#pragma once

#include <string>
#include <string_view>

namespace zs {

/// The program's text is UTF-8; these convert at the edges (database, console, service).

/// UTF-8 to ISO 8859-1; a character Latin-1 lacks (or an invalid sequence) becomes '?'.
std::string Utf8ToLatin1(std::string_view utf8);
/// ISO 8859-1 bytes to UTF-8 (every byte is a character).
std::string Latin1ToUtf8(std::string_view latin1);
/// UTF-8 to Windows-1252; a character the code page lacks becomes '?'.
std::string Utf8ToCp1252(std::string_view utf8);
/// Bytes in the named charset (any case; "utf-8", "iso-8859-1", "windows-1252", ... as iconv
/// knows them) to UTF-8. Invalid sequences become U+FFFD. Returns false, leaving `out`
/// untouched, when the charset is unknown.
bool DecodeToUtf8(std::string_view bytes, std::string_view charset, std::string& out);
/// The same, taking the bytes over: valid UTF-8 in a UTF-8 charset becomes `out` without a
/// copy. `bytes` is left as it was when the result is false.
bool DecodeOwnedToUtf8(std::string&& bytes, std::string_view charset, std::string& out);
/// UTF-8 to the named charset; characters it lacks become '?'. Unknown charset: unchanged.
std::string EncodeFromUtf8(std::string_view utf8, std::string_view charset);
/// Repairs invalid UTF-8 with U+FFFD.
std::string SanitizeUtf8(std::string_view bytes);
/// Full Unicode upper-casing of UTF-8 text (ä becomes Ä).
std::string UpperCase(std::string_view utf8);
/// Upper-casing of the letters a to z only.
std::string AsciiUpperCase(std::string_view text);
/// Equal when only the letters a to z differ in case.
bool AsciiEqualsNoCase(std::string_view a, std::string_view b);
/// The first bytes of UTF-8 text, at most `limit`, not ending inside a character; " ..." marks
/// a text that was cut.
std::string Utf8Shortened(std::string_view utf8, std::size_t limit);
/// The first `characters` characters of UTF-8 text (all of it when it has no more).
std::string Utf8FirstCharacters(std::string_view utf8, std::size_t characters);
/// Without leading and trailing white space (blank, tab, CR, LF, vertical tab, form feed).
std::string_view TrimBlanks(std::string_view text);

}  // namespace zs
