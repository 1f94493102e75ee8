#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/DateTime.h"
#include "sync/download/RecordList.h"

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
    /// Where the element stands in the reply's text, so that it can be set aside as delivered.
    std::size_t elementOffset = 0;
    std::size_t elementLength = 0;
};

/// One element of "mitzeiten": an employee's start state; without LASTTS it is skipped.
struct StartState {
    std::string where;
    std::optional<TDateTime> LASTTS;
    std::string MINUMM;
    std::optional<TDateTime> MIARBSTART;
    std::optional<TDateTime> MITATSTART;
    std::size_t elementOffset = 0;
    std::size_t elementLength = 0;
};

/// An element of "zeiten" or "mitzeiten" that cannot be read as what it should be (not an
/// object, a member missing or of the wrong kind, a date that does not exist): it is set aside
/// as delivered instead of holding up the others.
struct UnreadableElement {
    std::string where;       ///< "zeiten[3]"
    std::string reason;      ///< the error, naming the element and the member
    std::size_t offset = 0;  ///< where the element stands in the reply's text
    std::size_t length = 0;
};

/// The part of a span that falls on one calendar day, in decimal hours of that day: the form
/// of one ZEITDAT row.
struct DaySpan {
    std::int32_t DATUM = 0;
    double ANFANG = 0;
    double ENDE = 0;
};

// The byte form of the records in a RecordList; it keeps each record's place in the reply,
// which names it.
void PackRecord(std::string& bytes, const TimeRecord& r);
void UnpackRecord(std::string_view& bytes, std::size_t index, TimeRecord& r);
void PackRecord(std::string& bytes, const StartState& s);
void UnpackRecord(std::string_view& bytes, std::size_t index, StartState& s);

/// The service's reply to the time-data request, read into packed records in one pass over its
/// text; no tree of the document is built.
class DownloadReply {
  public:
    /// Reads every element before anything is written. A reply that is not a JSON object with
    /// the arrays "zeiten" and "mitzeiten" raises EJsonError and leaves the database untouched;
    /// an element that cannot be read is listed in `unreadable`. The records and the list
    /// point into `reply` by offset (`Element`), so the caller keeps the text while it may
    /// need an element as delivered.
    static DownloadReply Read(std::string_view reply);

    /// The text of an element as it stands in the reply.
    static std::string_view Element(std::string_view reply, std::size_t offset,
                                    std::size_t length) {
        return reply.substr(offset, length);
    }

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
    /// The elements of either array that could not be read, in the order of the reply.
    std::vector<UnreadableElement> unreadable;
};

}  // namespace zs
