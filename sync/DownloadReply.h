#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"
#include "sync/RecordList.h"

namespace zs {

/// One element of "zeiten": a recorded span, read and converted before anything is written.
struct TimeRecord {
    std::string where;  ///< "zeiten[3]": names the record in an error
    TDateTime ANFANG = 0;
    TDateTime ENDE = 0;
    std::string MINUMM;
    std::string TANUMM;
    std::optional<std::string> OFNUMM;
    std::optional<std::string> ANUMM;
    std::string BEMERKUNG;
    std::optional<std::string> KENNZEICHEN;
};

/// One element of "mitzeiten": an employee's start state; without LASTTS it is skipped.
struct StartState {
    std::string where;
    std::optional<TDateTime> lastts;
    std::string minumm;
    std::optional<TDateTime> arbStart;
    std::optional<TDateTime> tatStart;
};

/// The part of a span that falls on one calendar day, in decimal hours of that day: the form
/// of one ZEITDAT row.
struct DaySpan {
    std::int32_t day = 0;
    double anfang = 0;
    double ende = 0;
};

// The byte form of the records in a RecordList; the index gives the record its name.
void PackRecord(std::string& bytes, const TimeRecord& r);
void UnpackRecord(std::string_view& bytes, std::size_t index, TimeRecord& r);
void PackRecord(std::string& bytes, const StartState& s);
void UnpackRecord(std::string_view& bytes, std::size_t index, StartState& s);

/// The service's reply to the time-data request, read into packed records in one pass over its
/// text; no tree of the document is built.
class DownloadReply {
  public:
    /// Reads every element before anything is written, so a malformed reply leaves the
    /// database untouched; the error (EJsonError, EConvertError) names the element and member.
    static DownloadReply Read(std::string_view reply);

    /// Spans longer than this are not split into days.
    static constexpr int kLongestSpanDays = 366;

    /// Why the span cannot be split into days: its end lies before its start, or it is longer
    /// than `kLongestSpanDays`; empty when it can.
    static std::string SplitRefusal(const TimeRecord& record);

    /// One entry per calendar day that the span touches, without the zero-length piece of a
    /// span that ends at midnight (a zero-length span keeps its one entry). A span that
    /// `SplitRefusal` refuses gives one entry on its start day with both times as delivered.
    static std::vector<DaySpan> DaySpans(const TimeRecord& record);

    /// Time of day of a date-time as decimal hours, rounded to whole minutes, then hundredths.
    static double DateTimeToHours(TDateTime t);

    /// Frees the records' memory once they are written.
    void Release();

    RecordList<TimeRecord> zeiten;
    RecordList<StartState> mitzeiten;
};

}  // namespace zs
