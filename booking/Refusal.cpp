#include "booking/Refusal.h"

#include "booking/ZeitDatBuchung.h"
#include "platform/text/DateTime.h"
#include "platform/text/Locale.h"
#include "platform/text/TextCodec.h"

namespace zs {
namespace {

// A reason fits on the line of the record it concerns: line breaks of a database's message
// become blanks, and a long one is cut, not inside a UTF-8 character.
std::string OneShortLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    return Utf8Shortened(text, 240);
}

}  // namespace

Refusal Refusal::Of(const TZeitDatSatz& satz, RefusalMark mark, const std::string& grund) {
    std::string reason(mark.Meaning());
    if (!grund.empty())
        reason += ": " + grund;
    return {Record(satz), mark.Text(), OneShortLine(std::move(reason))};
}

std::string Refusal::Record(const TZeitDatSatz& satz) {
    return "MINUMM " + satz.MINUMM + ", " + IsoDate(DecodeDateTime(satz.DATUM)) + " " +
           locale::FloatToStr(satz.ANFANG) + " bis " + locale::FloatToStr(satz.ENDE);
}

std::string Refusal::Text() const {
    return record + ": " + mark + " " + reason;
}

}  // namespace zs
