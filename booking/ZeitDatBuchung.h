#pragma once

#include <cstdint>
#include <string>

#include "booking/Buchungsergebnis.h"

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
