/*
 * Fingerprints ZEITDAT rows written by one download. Key hashes the employee number as the
 * database compares it together with DATUM and ANFANG; Values hashes ENDE, the mark and the texts.
 * rows_ maps each key fingerprint to its values fingerprint and the index of the record that wrote
 * it. Find, Holds and Meets look pieces up by key; Remember adds them, keeping the first record
 * seen for a key.
 */
#include "sync/download/WrittenKeys.h"

#include <cstring>
#include <functional>
#include <string_view>

#include "platform/text/TextCodec.h"

namespace zs {
namespace {

template <typename T>
void Append(std::string& bytes, const T& value) {
    // The value's raw bytes in memory, so doubles are compared bit for bit.
    char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    bytes.append(raw, sizeof value);
}

void AppendText(std::string& bytes, const std::optional<std::string>& text) {
    // The length first, so that no two lists of texts run together into the same bytes.
    Append(bytes, text ? text->size() + 1 : std::size_t{0});
    if (text)
        bytes += *text;
}

std::uint32_t IndexOf(const std::string& where) {
    std::uint32_t n = 0;
    // Reads the digits between '[' and ']': "zeiten[3]" gives 3.
    for (std::size_t i = where.find('[') + 1; i < where.size() && where[i] != ']'; ++i)
        n = n * 10 + static_cast<std::uint32_t>(where[i] - '0');
    return n;
}

std::uint64_t Fingerprint(const std::string& bytes) {
    return static_cast<std::uint64_t>(std::hash<std::string_view>{}(bytes));
}

}  // namespace

// As the database compares the key: the employee number as stored (Latin-1, a character it
// lacks as '?') and without trailing blanks, which a VARCHAR comparison ignores.
std::uint64_t WrittenKeys::Key(const TimeRecord& r, const DaySpan& piece) {
    std::string bytes = Utf8ToLatin1(r.MINUMM);
    while (!bytes.empty() && bytes.back() == ' ')
        bytes.pop_back();
    // The zero byte ends the text before the binary date, so a number cannot run into it.
    bytes += '\0';
    Append(bytes, piece.DATUM);
    Append(bytes, piece.ANFANG);
    return Fingerprint(bytes);
}

std::uint64_t WrittenKeys::Values(const TimeRecord& r, const DaySpan& piece, bool marked) {
    std::string bytes;
    Append(bytes, piece.ENDE);
    Append(bytes, marked);
    AppendText(bytes, r.MINUMM);
    AppendText(bytes, r.TANUMM);
    AppendText(bytes, r.ANUMM);
    AppendText(bytes, r.OFNUMM);
    AppendText(bytes, r.BEMERKUNG);
    AppendText(bytes, r.KENNZEICHEN);
    return Fingerprint(bytes);
}

std::optional<WrittenKeys::Conflict> WrittenKeys::Find(const TimeRecord& r,
                                                       const std::vector<DaySpan>& pieces,
                                                       bool marked) const {
    for (const DaySpan& piece : pieces) {
        const auto found = rows_.find(Key(r, piece));
        if (found != rows_.end() && found->second.values != Values(r, piece, marked))
            return Conflict{"zeiten[" + std::to_string(found->second.record) + "]", piece};
    }
    return std::nullopt;
}

bool WrittenKeys::Holds(const TimeRecord& r, const std::vector<DaySpan>& pieces,
                        bool marked) const {
    for (const DaySpan& piece : pieces) {
        const auto found = rows_.find(Key(r, piece));
        if (found == rows_.end() || found->second.values != Values(r, piece, marked))
            return false;
    }
    // A record with no pieces is never held.
    return !pieces.empty();
}

bool WrittenKeys::Meets(const TimeRecord& r, const std::vector<DaySpan>& pieces) const {
    for (const DaySpan& piece : pieces)
        if (rows_.contains(Key(r, piece)))
            return true;
    return false;
}

void WrittenKeys::Remember(const TimeRecord& r, const std::vector<DaySpan>& pieces, bool marked) {
    const std::uint32_t record = IndexOf(r.where);
    for (const DaySpan& piece : pieces)
        rows_.try_emplace(Key(r, piece), Row{Values(r, piece, marked), record});
}

}  // namespace zs
