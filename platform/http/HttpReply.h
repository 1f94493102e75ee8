#pragma once

#include <string>
#include <string_view>

namespace zs {

/// The charset parameter of a Content-Type value ("text/html; Charset=\"UTF-8\""); empty when
/// there is none.
std::string CharsetOf(std::string_view contentType);

/// A reply body as UTF-8 text, decoded by the charset its Content-Type declares (ISO-8859-1
/// when none or unknown), one leading U+FEFF removed. Takes the body over, so that a UTF-8
/// reply is not held twice.
std::string DecodeReply(std::string body, std::string_view contentType);

}  // namespace zs
