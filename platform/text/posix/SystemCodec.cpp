/*
 * Converts text between UTF-8 and a named system charset with iconv, and upper-cases single code
 * points through a fixed UTF-8 locale. Decoding hands iconv the whole input and drains the output
 * in 4096-byte slices. Encoding feeds one UTF-8 sequence at a time, so a character the target
 * lacks becomes exactly one '?'. Both functions return false only when iconv cannot open the
 * conversion; bad input degrades to replacement characters instead of failing.
 */
#include "platform/text/SystemCodec.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace zs::detail {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Owns one iconv descriptor for its lifetime and closes it only if iconv_open succeeded; copying
// is deleted so no second object closes the same descriptor.
class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

  private:
    iconv_t cd_;
};

// Length of the UTF-8 sequence that starts with `lead` (valid UTF-8 assumed).
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    return 4;
}

}  // namespace

bool SystemDecode(std::string_view bytes, const std::string& charset, std::string& out) {
    Iconv cd("UTF-8", charset.c_str());
    if (!cd.ok())
        return false;
    std::string result;
    std::string buffer(4096, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* o = buffer.data();
        std::size_t oLeft = buffer.size();
        // iconv advances in and shrinks inLeft by what it consumed, so the loop resumes where the
        // last call stopped.
        const std::size_t rc = iconv(cd.get(), &in, &inLeft, &o, &oLeft);
        // Whatever was converted is appended after every call, a failing one included, so nothing
        // written before an error is lost.
        result.append(buffer.data(), buffer.size() - oLeft);
        if (rc == static_cast<std::size_t>(-1)) {
            // E2BIG only means the 4096-byte buffer filled up; the loop has already drained it and
            // simply calls again.
            if (errno == E2BIG)
                continue;
            // An invalid or truncated sequence: one replacement character, skip one byte.
            result += kReplacementUtf8;
            ++in;
            --inLeft;
            // Resets the conversion state so a shift state from before the bad byte does not carry
            // over to the bytes after it.
            iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    out = std::move(result);
    return true;
}

bool SystemEncode(std::string_view utf8, const std::string& charset, std::string& out) {
    Iconv cd(charset.c_str(), "UTF-8");
    if (!cd.ok())
        return false;
    std::string result;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t length =
            std::min(SequenceLength(static_cast<unsigned char>(utf8[pos])), utf8.size() - pos);
        char* in = const_cast<char*>(utf8.data() + pos);
        std::size_t inLeft = length;
        pos += length;
        char buf[16];
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        if (iconv(cd.get(), &in, &inLeft, &o, &oLeft) == static_cast<std::size_t>(-1)) {
            result += '?';
            iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
        } else {
            result.append(buf, sizeof buf - oLeft);
        }
    }
    out = std::move(result);
    return true;
}

char32_t UpperCodePoint(char32_t cp) {
    // Case mapping must not depend on the user's locale: the C.UTF-8 tables cover Unicode.
    static const locale_t utf8Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (utf8Locale == nullptr)
        return cp;
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), utf8Locale));
}

}  // namespace zs::detail
