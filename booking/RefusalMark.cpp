/*
 * Turns a booking result into the ZEIT(n) text that ZEITDAT.FEHLER keeps, reads such text back
 * into a mark, and gives each result code its German meaning for the person who must clear the
 * record.
 */
#include "booking/RefusalMark.h"

namespace zs {

std::optional<RefusalMark> RefusalMark::Parse(std::string_view fehler) {
    // Exactly "ZEIT(n)" with one digit 1 to 5: anything else in FEHLER is not a mark of ours.
    if (fehler.size() != kPrefix.size() + 2 || !fehler.starts_with(kPrefix) || fehler.back() != ')')
        return std::nullopt;
    // kPrefix is five characters, so a mark is seven long and its digit sits at index 5: "ZEIT(3)"
    // gives '3', which is Kollision.
    const char digit = fehler[kPrefix.size()];
    if (digit < '1' || digit > '5')
        return std::nullopt;
    return RefusalMark(static_cast<TBuchungsergebnis>(digit - '0'));
}

std::string RefusalMark::Text() const {
    return std::string(kPrefix) + std::to_string(Nummer(code_)) + ")";
}

std::string_view RefusalMark::Meaning() const {
    switch (code_) {
        case TBuchungsergebnis::KeinDienstplan:
            return "kein Dienstplaneintrag für den Tag";
        case TBuchungsergebnis::KeineSchicht:
            return "keine Schichtdefinition für den Wochentag";
        case TBuchungsergebnis::Kollision:
            return "überschneidet eine gebuchte Zeit";
        case TBuchungsergebnis::ErsatzFehlt:
            return "zu ersetzender Eintrag fehlt";
        case TBuchungsergebnis::Fehler:
            return "Fehler beim Buchen";
        // Gebucht has no mark of its own, and it falls through to "gebucht" like any value outside
        // the enum.
        case TBuchungsergebnis::Gebucht:
            break;
    }
    return "gebucht";
}

}  // namespace zs
