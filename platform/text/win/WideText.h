#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace zs::win {

/// UTF-8 to UTF-16 for the Windows API; invalid sequences become U+FFFD.
std::wstring Widen(std::string_view utf8);
/// UTF-16 from the Windows API to UTF-8; unpaired surrogates become U+FFFD.
std::string Narrow(std::wstring_view wide);
/// "<code>" and the system's text for a Windows error code (the text may be empty under
/// some Windows emulations); `module` names the DLL whose message table holds it.
std::string ErrorText(DWORD code, HMODULE module = nullptr);

}  // namespace zs::win
