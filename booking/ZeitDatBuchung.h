#pragma once

#include <cstdint>
#include <string>

#include "booking/Buchungsergebnis.h"
#include "platform/text/DateTime.h"

namespace zs {

class TZeiterfassung;

/// The values of one raw time record (a ZEITDAT row) that its booking uses; a NULL text is
/// the empty string.
struct TZeitDatSatz {
    std::string MINUMM;
    std::int32_t DATUM = 0;  ///< whole day number
    double ANFANG = 0;
    double ENDE = 0;
    std::string TANUMM;
    std::string ANUMM;
    std::string OFNUMM;
    std::string BEMERKUNG;
    std::string KENNZEICHEN;  ///< "S", "E" or "B": which ends are ends of the working day
};

/// The record a ZEITDAT row holds: `row` is a walk or a selection that stands on the row and
/// names its columns (fb::Table, fb::Query).
template <typename Row>
TZeitDatSatz ZeitDatSatzOf(const Row& row) {
    TZeitDatSatz s;
    s.MINUMM = row.field("MINUMM").asString();
    s.DATUM = DayNumber(row.field("DATUM").asDateTime());
    s.ANFANG = row.field("ANFANG").asFloat();
    s.ENDE = row.field("ENDE").asFloat();
    s.TANUMM = row.field("TANUMM").asString();
    s.ANUMM = row.field("ANUMM").asString();
    s.OFNUMM = row.field("OFNUMM").asString();
    s.BEMERKUNG = row.field("BEMERKUNG").asString();
    s.KENNZEICHEN = row.field("KENNZEICHEN").asString();
    return s;
}

/// What became of one raw record.
struct TZeitDatErgebnis {
    TBuchungsergebnis Ergebnis = TBuchungsergebnis::Gebucht;
    /// Why the record was refused with `Fehler`; empty otherwise.
    std::string Grund;
};

/// Books one raw record with the booking module: sets the employee and the day, rounds the
/// ends that KENNZEICHEN marks, sums the breaks inside the span, determines the allowance and
/// books the span as new. Writes nothing but the booking; what becomes of the record itself
/// is the caller's business.
TZeitDatErgebnis BucheZeitDat(TZeiterfassung& zeiterfassung, const TZeitDatSatz& satz);

}  // namespace zs
