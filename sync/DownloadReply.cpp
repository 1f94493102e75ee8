#include "sync/DownloadReply.h"

#include <cmath>
#include <string_view>

#include "platform/Errors.h"
#include "platform/JsonReader.h"
#include "platform/Locale.h"

namespace zs {
namespace {

std::optional<std::string> NullableText(const JsonValue& element, std::string_view name) {
    const JsonValue v = element.member(name);
    if (v.isNull())
        return std::nullopt;
    return v.text();
}

TDateTime DateTimeOf(const JsonValue& v) {
    try {
        return locale::StrToDateTime(v.text());
    } catch (const EConvertError& e) {
        throw EConvertError(v.path() + ": " + e.what());
    }
}

std::optional<TDateTime> NullableDateTime(const JsonValue& element, std::string_view name) {
    const JsonValue v = element.member(name);
    if (v.isNull())
        return std::nullopt;
    return DateTimeOf(v);
}

TimeRecord ReadTimeRecord(const JsonValue& e) {
    TimeRecord r;
    r.where = e.path();
    r.anfang = DateTimeOf(e.member("ANFANG"));
    r.ende = DateTimeOf(e.member("ENDE"));
    // A JSON null in a member read without a null test is stored as the text "null".
    r.minumm = e.member("MINUMM").text();
    r.tanumm = e.member("TANUMM").text();
    r.ofnumm = NullableText(e, "OFNUMM");
    r.anumm = NullableText(e, "ANUMM");
    r.bemerkung = e.member("BEMERKUNG").text();
    r.kennzeichen = NullableText(e, "KENNZEICHEN");
    return r;
}

StartState ReadStartState(const JsonValue& e) {
    StartState s;
    s.where = e.path();
    s.lastts = NullableDateTime(e, "LASTTS");
    s.minumm = e.member("MINUMM").text();
    s.arbStart = NullableDateTime(e, "MIARBSTART");
    s.tatStart = NullableDateTime(e, "MITATSTART");
    return s;
}

template <typename Element, typename ReadElement>
std::vector<Element> ReadArray(const JsonValue& array, std::size_t count, ReadElement read) {
    std::vector<Element> elements;
    elements.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        elements.push_back(read(array.at(i)));
    return elements;
}

}  // namespace

DownloadReply DownloadReply::Read(const std::string& reply) {
    try {
        const JsonDocument doc = JsonDocument::parse(reply);
        const JsonValue root = doc.root();
        const JsonValue zeiten = root.member("zeiten");
        const JsonValue mitzeiten = root.member("mitzeiten");
        // Both members are checked to be arrays before the first element is read.
        const std::size_t zeitenCount = zeiten.size();
        const std::size_t mitzeitenCount = mitzeiten.size();
        DownloadReply r;
        r.zeiten = ReadArray<TimeRecord>(zeiten, zeitenCount, ReadTimeRecord);
        r.mitzeiten = ReadArray<StartState>(mitzeiten, mitzeitenCount, ReadStartState);
        return r;
    } catch (const EJsonError& e) {
        throw EJsonError(std::string("time-data reply: ") + e.what());
    } catch (const EConvertError& e) {
        throw EConvertError(std::string("time-data reply: ") + e.what());
    }
}

std::string DownloadReply::SplitRefusal(const TimeRecord& record) {
    const std::int32_t first = DayNumber(record.anfang);
    const std::int32_t last = DayNumber(record.ende);
    // Compared as stored: an end a few seconds before the start in the same minute is the
    // zero-length span that the rows show.
    if (last < first ||
        (last == first && DateTimeToHours(record.ende) < DateTimeToHours(record.anfang)))
        return "Ende vor Anfang";
    if (record.ende - record.anfang > kLongestSpanDays)
        return "länger als " + std::to_string(kLongestSpanDays) + " Tage";
    return {};
}

std::vector<DaySpan> DownloadReply::DaySpans(const TimeRecord& record) {
    const std::int32_t first = DayNumber(record.anfang);
    const std::int32_t last = DayNumber(record.ende);
    if (!SplitRefusal(record).empty())
        return {{first, DateTimeToHours(record.anfang), DateTimeToHours(record.ende)}};
    std::vector<DaySpan> days;
    for (std::int32_t day = first; day <= last; ++day) {
        const DaySpan piece{day, day == first ? DateTimeToHours(record.anfang) : 0.0,
                            day == last ? DateTimeToHours(record.ende) : 24.0};
        // A span that ends at midnight has nothing on its end day; a 0.0-0.0 row there would
        // replace by key the record that starts the day.
        if (first == last || piece.anfang != piece.ende)
            days.push_back(piece);
    }
    return days;
}

double DownloadReply::DateTimeToHours(TDateTime t) {
    // Whole minutes, then hundredths of an hour, each to the even neighbour on a tie, in
    // extended precision: 07:30:31 is 451 minutes and 7.52, 23:59:45 is 24.0. The time of day
    // is first taken to the millisecond, as the date-time stands for a clock time: a double of
    // a later date holds 23:59:30 a hair below 1439.5 minutes, which must still be the tie
    // that goes to 1440.
    const long double days = t;
    const long double ms = std::nearbyintl(std::fabs(days - std::truncl(days)) * 86'400'000.0L);
    const long double minutes = std::nearbyintl(ms / 60'000.0L);
    const long double hundredths = std::nearbyintl(minutes / 60 * 100);
    return static_cast<double>(hundredths / 100);
}

}  // namespace zs
