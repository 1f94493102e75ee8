/*
 * Converts between UTF-8 and UTF-16 for the Windows API, and turns Windows error codes into text.
 * Both conversions size the output with a first call that passes no buffer, then fill a string of
 * exactly that length. Input longer than INT_MAX throws, since the API counts in int.
 */
#include "platform/text/win/WideText.h"

#include <climits>

#include "platform/run/Errors.h"
#include "platform/text/TextCodec.h"

namespace zs::win {

std::wstring Widen(std::string_view utf8) {
    if (utf8.empty())
        return {};
    // The conversion works on the result of SanitizeUtf8, not on the raw input.
    const std::string valid = SanitizeUtf8(utf8);
    if (valid.size() > INT_MAX)
        throw Exception("Text zu lang für Windows");
    const int size = static_cast<int>(valid.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, valid.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, valid.data(), size, wide.data(), n);
    return wide;
}

std::string Narrow(std::wstring_view wide) {
    if (wide.empty())
        return {};
    if (wide.size() > INT_MAX)
        throw Exception("Text zu lang für Windows");
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), n, nullptr, nullptr);
    return text;
}

std::string ErrorText(DWORD code, HMODULE module) {
    wchar_t* buffer = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
        (module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes FormatMessageW allocate the text itself and store its
    // address in buffer, hence the cast of &buffer; LocalFree hands that allocation back.
    const DWORD n =
        FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = n > 0 ? std::string(TrimBlanks(Narrow(std::wstring_view(buffer, n)))) : "";
    LocalFree(buffer);
    // E.g. code 5 with a message gives "5 " followed by the trimmed text; with no message it is
    // just "5".
    return text.empty() ? std::to_string(code) : std::to_string(code) + " " + text;
}

}  // namespace zs::win
