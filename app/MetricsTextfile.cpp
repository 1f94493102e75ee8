/*
 * Turns one run's summary document into gauges for node_exporter's textfile collector. Text parses
 * the summary and derives the failure gauges from exitCode and failure.temporary. It takes the
 * last success from the summary, or else from the gauge of the same name in the file's earlier
 * text. Each figure goes through Metrics, which leaves out any figure the summary lacks. Write
 * reads the earlier file before replacing it, so that value survives runs that know no success,
 * and wraps any Exception with the file's path.
 */
#include "app/MetricsTextfile.h"

#include <rapidjson/document.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/files/AtomicFile.h"
#include "platform/files/RegularFile.h"
#include "platform/run/Errors.h"
#include "platform/text/IntegerText.h"

namespace zs {
namespace {

// Written by Text and searched for again by PreviousValue in the earlier file, so both sides rely
// on this one name.
constexpr const char* kLastSuccess = "zeitsync_last_success_timestamp_seconds";
// A metrics file is a few hundred bytes; a larger one at the name is not ours to read.
constexpr std::size_t kMaxPreviousBytes = 1 << 16;

// Seconds since 1970 of "2026-12-07T06:15:00Z", as the summary writes its moments.
std::optional<std::int64_t> EpochSeconds(std::string_view iso) {
    // Only this exact layout is read: 20 characters with the separators in place, so fractional
    // seconds or an offset such as "+01:00" give nullopt.
    if (iso.size() != 20 || iso[4] != '-' || iso[7] != '-' || iso[10] != 'T' || iso[13] != ':' ||
        iso[16] != ':' || iso[19] != 'Z')
        return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t length) {
        return ParseInt64(std::string(iso.substr(at, length)));
    };
    const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const auto hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(*year)),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // Rejects a day the month does not have, such as 2026-02-30.
    if (!date.ok())
        return std::nullopt;
    // Days since 1970 as seconds plus the time of day: "1970-01-02T00:00:10Z" gives 86400 + 10 =
    // 86410.
    return std::chrono::sys_days(date).time_since_epoch() / std::chrono::seconds(1) + *hour * 3600 +
           *minute * 60 + *second;
}

// The value of `name` in an earlier metrics file; nullopt when it holds none.
std::optional<std::int64_t> PreviousValue(const std::string& text, const std::string& name) {
    // A newline is put in front of both the name and the text, so a match on the first line is
    // found like any other. A "# HELP" or "# TYPE" line never matches, because it does not start
    // with the name.
    const std::string prefix = "\n" + name + " ";
    const std::size_t at = ("\n" + text).find(prefix);
    if (at == std::string::npos)
        return std::nullopt;
    // The match offset counts the added newline, hence the -1. For the name's 39 characters
    // followed by " 123", start is 40, the '1'. With no later newline, npos - start reaches past
    // the end and substr takes the rest.
    const std::size_t start = at + prefix.size() - 1;
    return ParseInt64(text.substr(start, text.find('\n', start) - start));
}

// A missing, unreadable or failing file yields empty text, which only means no earlier last
// success is known. The read error is not reported.
std::string ReadPrevious(const std::string& path) {
    try {
        const RegularFile file = RegularFile::OpenExistingToRead(path, "Die Metrikdatei");
        std::string error;
        return file.valid() ? file.readAll(kMaxPreviousBytes, error) : std::string();
    } catch (const Exception&) {
        return {};
    }
}

class Metrics {
  public:
    // Each figure adds three lines: HELP, TYPE and the value.
    void add(const char* name, const char* help, std::optional<std::uint64_t> value) {
        // A figure the run could not count is left out rather than shown as zero.
        if (!value)
            return;
        text_ += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n" +
                 name + " " + std::to_string(*value) + "\n";
    }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

// Gives nullopt for a counts value that is no object, a missing key, or a number that is not an
// unsigned 64-bit integer, such as -1 or 2.5.
std::optional<std::uint64_t> Unsigned(const rapidjson::Value& object, const char* key) {
    if (!object.IsObject())
        return std::nullopt;
    const auto member = object.FindMember(key);
    return member != object.MemberEnd() && member->value.IsUint64()
               ? std::optional(member->value.GetUint64())
               : std::nullopt;
}

// The sum of the counts by refusal mark; nullopt when they were not counted.
std::optional<std::uint64_t> Sum(const rapidjson::Value& counts, const char* key) {
    // A member that is not an unsigned count adds 0, and an empty object sums to 0, not nullopt.
    if (!counts.IsObject() || !counts.HasMember(key) || !counts[key].IsObject())
        return std::nullopt;
    std::uint64_t sum = 0;
    for (const auto& member : counts[key].GetObject())
        sum += member.value.IsUint64() ? member.value.GetUint64() : 0;
    return sum;
}

std::optional<std::uint64_t> Moment(const rapidjson::Value& document, const char* key) {
    const auto member = document.FindMember(key);
    if (member == document.MemberEnd() || !member->value.IsString())
        return std::nullopt;
    const auto seconds = EpochSeconds(member->value.GetString());
    // A moment before 1970 is dropped rather than wrapped into an unsigned value.
    return seconds && *seconds >= 0 ? std::optional(static_cast<std::uint64_t>(*seconds))
                                    : std::nullopt;
}

}  // namespace

std::string MetricsTextfile::Text(const std::string& summaryJson, const std::string& previousText) {
    rapidjson::Document document;
    if (document.Parse(summaryJson.c_str()).HasParseError() || !document.IsObject() ||
        !document.HasMember("exitCode") || !document["exitCode"].IsInt())
        throw Exception("keine Zusammenfassung eines Laufs");
    const int exitCode = document["exitCode"].GetInt();
    // Exit code 4: another run held the database; this one did nothing and failed nothing.
    const bool failed = exitCode != 0 && exitCode != 4;
    // Only a literal true counts; a missing failure object or "temporary": 1 leaves the failure
    // not temporary.
    const bool temporary = document.HasMember("failure") && document["failure"].IsObject() &&
                           document["failure"].HasMember("temporary") &&
                           document["failure"]["temporary"].IsTrue();
    std::optional<std::uint64_t> lastSuccess = Moment(document, "lastSuccess");
    // A negative value in the earlier file is ignored, and the gauge then shows 0.
    if (!lastSuccess)
        if (const auto previous = PreviousValue(previousText, kLastSuccess);
            previous && *previous >= 0)
            lastSuccess = static_cast<std::uint64_t>(*previous);
    // A default rapidjson Value is null, so without "counts" every count gauge is left out.
    static const rapidjson::Value kNoCounts;
    const rapidjson::Value& counts = document.HasMember("counts") ? document["counts"] : kNoCounts;

    Metrics m;
    m.add("zeitsync_last_run_timestamp_seconds", "End of the last run (Unix time).",
          Moment(document, "end"));
    m.add(kLastSuccess, "End of the last successful run (Unix time); 0: none known.",
          lastSuccess.value_or(0));
    // A negative exit code is shown as 0.
    m.add("zeitsync_last_exit_code",
          "Exit code of the last run (4: skipped, another run held "
          "the database).",
          static_cast<std::uint64_t>(exitCode < 0 ? 0 : exitCode));
    m.add("zeitsync_last_run_failed", "1 when the last run failed.", failed ? 1u : 0u);
    // With exit code 4 both failure gauges are 0; a temporary failure sets only
    // zeitsync_last_run_failed.
    m.add("zeitsync_last_run_needs_person",
          "1 when the last run failed in a way that does not pass by itself.",
          failed && !temporary ? 1u : 0u);
    m.add("zeitsync_records_booked", "Records the last run booked.",
          Unsigned(counts, "recordsBooked"));
    m.add("zeitsync_records_refused", "Records the last run refused.",
          Unsigned(counts, "recordsRefused"));
    m.add("zeitsync_records_quarantined", "Elements the last run put into quarantine.",
          Unsigned(counts, "recordsQuarantined"));
    m.add("zeitsync_refusals_waiting", "Refused records waiting in ZEITDAT for a person.",
          Sum(counts, "refusalsWaiting"));
    m.add("zeitsync_quarantine_waiting", "Elements waiting in the quarantine file.",
          Unsigned(counts, "quarantineWaiting"));
    return m.text();
}

void MetricsTextfile::Write(const std::string& path, const std::string& summaryJson) {
    try {
        ReplaceFileAtomically(path, Text(summaryJson, ReadPrevious(path)), true);
    } catch (const Exception& e) {
        throw Exception("Die Metrikdatei " + path +
                        " (ZEITSYNC_TEXTFILE) ließ sich nicht "
                        "schreiben: " +
                        e.what());
    }
}

}  // namespace zs
