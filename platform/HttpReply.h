#pragma once

#include <string>
#include <string_view>

namespace zs {

/// The charset parameter of a Content-Type value ("text/html; Charset=\"UTF-8\""); empty when
/// there is none.
std::string CharsetOf(std::string_view contentType);

/// A reply body as UTF-8 text, decoded by the charset its Content-Type declares (ISO-8859-1
/// when none or unknown), one leading U+FEFF removed.
std::string DecodeReply(std::string_view body, std::string_view contentType);

}  // namespace zs
