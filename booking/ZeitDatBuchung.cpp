#include "booking/ZeitDatBuchung.h"

#include "booking/Buchung.h"
#include "booking/dmZeiterfa.h"
#include "platform/run/Errors.h"

namespace zs {

TZeitDatErgebnis BucheZeitDat(TZeiterfassung& zeiterfassung, const TZeitDatSatz& satz) {
    zeiterfassung.Tag(satz.MINUMM, satz.DATUM);
    TBuchung b;
    b.TaNumm = satz.TANUMM;
    b.OfNumm = satz.OFNUMM;
    b.ANumm = satz.ANUMM;
    b.Anf = satz.ANFANG;
    b.Ende = satz.ENDE;
    b.memo = satz.BEMERKUNG;
    b.OptionExtraWegzulage = true;
    const std::string& kz = satz.KENNZEICHEN;
    zeiterfassung.Runden(b.Anf, b.Ende, kz == "S" || kz == "B", kz == "E" || kz == "B");
    zeiterfassung.CalcSumPausen(b.Anf, b.Ende, b.GesPau, b.GesPauBez, false);
    try {
        zeiterfassung.Zulagencheck(b.TaNumm, b.OfNumm, b.ANumm,
                                   b.Ende - b.Anf - b.GesPau - b.GesPauBez, b.ZuKz, b.ZuMe);
    } catch (const Exception& e) {
        // An activity the suite does not know: this record cannot be booked, but the records
        // after it can; refusing it keeps every later run from stopping at the same record.
        return {TBuchungsergebnis::Fehler, std::string(e.what()) + " Tat: " + satz.TANUMM};
    }
    const auto ergebnis = static_cast<TBuchungsergebnis>(zeiterfassung.Insert(std::move(b)));
    if (ergebnis == TBuchungsergebnis::Fehler)
        return {ergebnis, zeiterfassung.GetLastExceptionMessage()};
    return {ergebnis, {}};
}

}  // namespace zs
