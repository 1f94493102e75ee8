#pragma once

#include <string>
#include <string_view>

namespace zs {

/// SHA-1 over a byte string; the 20 digest bytes.
std::string Sha1(std::string_view bytes);

/// Each byte as two upper-case hexadecimal digits, leading zero kept.
std::string HexUpper(std::string_view bytes);

}  // namespace zs
