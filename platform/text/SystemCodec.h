#pragma once

#include <string>
#include <string_view>

namespace zs::detail {

/// The operating system's part of the text codec: charsets the program does not convert by
/// itself (iconv on Linux, the Windows code pages on Windows) and Unicode case mapping.

/// Bytes in the named charset (lower-case name) to UTF-8; an invalid sequence becomes U+FFFD.
/// False when the charset is unknown.
bool SystemDecode(std::string_view bytes, const std::string& charset, std::string& out);
/// Valid UTF-8 to the named charset (lower-case name), a character it lacks as '?'. False
/// when the charset is unknown.
bool SystemEncode(std::string_view utf8, const std::string& charset, std::string& out);
/// Upper case of one code point, independent of the user's locale.
char32_t UpperCodePoint(char32_t cp);

}  // namespace zs::detail
