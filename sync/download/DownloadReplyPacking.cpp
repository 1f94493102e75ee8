#include "sync/download/DownloadReply.h"

#include <cstring>
#include <string_view>

namespace zs {
namespace {

// Byte form of a packed record: texts as their length plus one (0 for none) in base-128
// digits followed by their bytes, date-times as the bytes of the double after a presence byte.
void PutLength(std::string& out, std::size_t n) {
    while (n >= 0x80) {
        out.push_back(static_cast<char>(0x80 | (n & 0x7F)));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}

std::size_t TakeLength(std::string_view& in) {
    std::size_t n = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(in.front());
        in.remove_prefix(1);
        n |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return n;
    }
}

void PutText(std::string& out, std::string_view text) {
    PutLength(out, text.size() + 1);
    out += text;
}

void PutNullableText(std::string& out, const std::optional<std::string>& text) {
    if (text)
        PutText(out, *text);
    else
        PutLength(out, 0);
}

// The text and whether there is one; `text` is left empty for none.
bool TakeText(std::string_view& in, std::string& text) {
    const std::size_t n = TakeLength(in);
    const std::size_t size = n == 0 ? 0 : n - 1;
    text.assign(in.substr(0, size));
    in.remove_prefix(size);
    return n != 0;
}

void TakeNullableText(std::string_view& in, std::optional<std::string>& text) {
    std::string t = text.value_or(std::string());
    if (TakeText(in, t))
        text = std::move(t);
    else
        text.reset();
}

void PutDouble(std::string& out, double d) {
    char bytes[sizeof d];
    std::memcpy(bytes, &d, sizeof d);
    out.append(bytes, sizeof d);
}

double TakeDouble(std::string_view& in) {
    double d = 0;
    std::memcpy(&d, in.data(), sizeof d);
    in.remove_prefix(sizeof d);
    return d;
}

void PutDateTime(std::string& out, const std::optional<TDateTime>& t) {
    out.push_back(t ? '\1' : '\0');
    if (t)
        PutDouble(out, *t);
}

std::optional<TDateTime> TakeDateTime(std::string_view& in) {
    const bool present = in.front() != '\0';
    in.remove_prefix(1);
    if (!present)
        return std::nullopt;
    return TakeDouble(in);
}

// The element's index in its array, from its name ("zeiten[12]"): records that could not be
// read are not in the list, so a record's place in it need not be its place in the reply.
std::size_t IndexOf(std::string_view where) {
    std::size_t n = 0;
    for (std::size_t i = where.find('[') + 1; i < where.size() && where[i] != ']'; ++i)
        n = n * 10 + static_cast<std::size_t>(where[i] - '0');
    return n;
}

}  // namespace

void PackRecord(std::string& bytes, const TimeRecord& r) {
    PutLength(bytes, IndexOf(r.where));
    PutDouble(bytes, r.ANFANG);
    PutDouble(bytes, r.ENDE);
    PutText(bytes, r.MINUMM);
    PutText(bytes, r.TANUMM);
    PutNullableText(bytes, r.OFNUMM);
    PutNullableText(bytes, r.ANUMM);
    PutText(bytes, r.BEMERKUNG);
    PutNullableText(bytes, r.KENNZEICHEN);
    PutLength(bytes, r.elementOffset);
    PutLength(bytes, r.elementLength);
}

void UnpackRecord(std::string_view& bytes, std::size_t, TimeRecord& r) {
    r.where = "zeiten[" + std::to_string(TakeLength(bytes)) + "]";
    r.ANFANG = TakeDouble(bytes);
    r.ENDE = TakeDouble(bytes);
    TakeText(bytes, r.MINUMM);
    TakeText(bytes, r.TANUMM);
    TakeNullableText(bytes, r.OFNUMM);
    TakeNullableText(bytes, r.ANUMM);
    TakeText(bytes, r.BEMERKUNG);
    TakeNullableText(bytes, r.KENNZEICHEN);
    r.elementOffset = TakeLength(bytes);
    r.elementLength = TakeLength(bytes);
}

void PackRecord(std::string& bytes, const StartState& s) {
    PutLength(bytes, IndexOf(s.where));
    PutDateTime(bytes, s.LASTTS);
    PutText(bytes, s.MINUMM);
    PutDateTime(bytes, s.MIARBSTART);
    PutDateTime(bytes, s.MITATSTART);
    PutLength(bytes, s.elementOffset);
    PutLength(bytes, s.elementLength);
}

void UnpackRecord(std::string_view& bytes, std::size_t, StartState& s) {
    s.where = "mitzeiten[" + std::to_string(TakeLength(bytes)) + "]";
    s.LASTTS = TakeDateTime(bytes);
    TakeText(bytes, s.MINUMM);
    s.MIARBSTART = TakeDateTime(bytes);
    s.MITATSTART = TakeDateTime(bytes);
    s.elementOffset = TakeLength(bytes);
    s.elementLength = TakeLength(bytes);
}

}  // namespace zs
