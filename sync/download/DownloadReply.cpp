#include "sync/download/DownloadReply.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace zs {

std::string DownloadReply::SplitRefusal(const TimeRecord& record) {
    const std::int32_t first = DayNumber(record.ANFANG);
    const std::int32_t last = DayNumber(record.ENDE);
    // Compared as stored: an end a few seconds before the start in the same minute is the
    // zero-length span that the rows show.
    if (last < first ||
        (last == first && DateTimeToHours(record.ENDE) < DateTimeToHours(record.ANFANG)))
        return "Ende vor Anfang";
    if (record.ENDE - record.ANFANG > kLongestSpanDays)
        return "länger als " + std::to_string(kLongestSpanDays) + " Tage";
    return {};
}

void DownloadReply::Release() {
    zeiten.release();
    mitzeiten.release();
    std::vector<UnreadableElement>().swap(unreadable);
}

std::vector<DaySpan> DownloadReply::DaySpans(const TimeRecord& record) {
    const std::int32_t first = DayNumber(record.ANFANG);
    const std::int32_t last = DayNumber(record.ENDE);
    if (!SplitRefusal(record).empty())
        return {{first, DateTimeToHours(record.ANFANG), DateTimeToHours(record.ENDE)}};
    std::vector<DaySpan> days;
    for (std::int32_t day = first; day <= last; ++day) {
        const DaySpan piece{day, day == first ? DateTimeToHours(record.ANFANG) : 0.0,
                            day == last ? DateTimeToHours(record.ENDE) : 24.0};
        // A span that ends at midnight has nothing on its end day; a 0.0-0.0 row there would
        // replace by key the record that starts the day.
        if (first == last || piece.ANFANG != piece.ENDE)
            days.push_back(piece);
    }
    return days;
}

double DownloadReply::DateTimeToHours(TDateTime t) {
    // Whole minutes, then hundredths of an hour, each to the even neighbour on a tie: 07:30:31
    // is 451 minutes and 7.52, 23:59:45 is 24.0. The time of day is first taken to the
    // millisecond, in extended precision, as the date-time stands for a clock time: a double of
    // a later date holds 23:59:30 a hair below 1439.5 minutes, which must still be the tie that
    // goes to 1440. The rest is exact in integers (a download calls this a few times per
    // record; the extended-precision rounding functions cost more than the whole conversion
    // should). A minute is 5/3 hundredths, so the second step never meets a tie.
    const long double days = t;
    if (!std::isfinite(days))
        return std::numeric_limits<double>::quiet_NaN();
    // rint rounds to the nearest, ties to even, in the default rounding mode, which the
    // program never changes.
    const auto ms =
        static_cast<std::int64_t>(std::rint(std::fabs(days - std::trunc(days)) * 86'400'000.0L));
    std::int64_t minutes = ms / 60'000;
    const std::int64_t rest = ms % 60'000;
    if (rest > 30'000 || (rest == 30'000 && minutes % 2 != 0))
        ++minutes;
    std::int64_t hundredths = minutes * 5 / 3;
    if (minutes * 5 % 3 == 2)
        ++hundredths;
    return static_cast<double>(static_cast<long double>(hundredths) / 100);
}

}  // namespace zs
