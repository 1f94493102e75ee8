/*
 * Spells bytes as upper-case hexadecimal, two digits each, high nibble first.
 */
#include "platform/text/Sha1.h"

namespace zs {

std::string HexUpper(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Byte 0x3C gives '3' then 'C'.
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

}  // namespace zs
