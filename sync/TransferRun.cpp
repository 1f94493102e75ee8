/*
 * Walks the ZEITDAT rows whose FEHLER is NULL through a filtered table cursor. It turns each row
 * into a ZeitDatSatz and books it with one TZeiterfassung module per run. A booked row is removed
 * and a refused one is marked in FEHLER. The shared RunCounts records both outcomes, and log lines
 * are built only when a log callback is bound.
 */
#include "sync/TransferRun.h"

#include <cstdint>
#include <string>

#include "booking/ZeitDatBuchung.h"
#include "booking/dmZeiterfa.h"
#include "platform/DateTime.h"
#include "platform/Locale.h"
#include "platform/StopSignal.h"

namespace zs {
namespace {

ZeitDatSatz ReadSatz(const fb::Table& row) {
    ZeitDatSatz s;
    s.MINUMM = row.field("MINUMM").asString();
    // DATUM is read as a date-time but kept in the record as a day number.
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

}  // namespace

TransferRun::TransferRun(fb::Connection& connection, const TLogString& OnLogString,
                         RunCounts& counts)
    : connection_(connection),
      log_(OnLogString),
      tbZeitDat(connection, "ZEITDAT", "FEHLER is NULL"),
      counts_(counts) {}

void TransferRun::DoZeitdatUeberleiten() {
    log_.Log("Start Zeitdat überleiten");
    TZeiterfassung zeiterfassung(connection_);
    std::int32_t ok = 0;
    std::int32_t fehler = 0;
    for (tbZeitDat.open(); !tbZeitDat.eof();) {
        // Checked before each record, so a stop leaves the remaining rows unread.
        StopSignal::ThrowIfReceived();
        const ZeitDatSatz satz = ReadSatz(tbZeitDat);
        const ZeitDatErgebnis r = BucheZeitDat(zeiterfassung, satz);
        if (r.Ergebnis == Buchungsergebnis::Gebucht) {
            ++ok;
            ++counts_.recordsBooked;
            // Only refused rows call next(), so the loop relies on remove() leaving the cursor on
            // the following row.
            tbZeitDat.remove();
            continue;
        }
        ++fehler;
        counts_.Refused(Nummer(r.Ergebnis));
        const std::string code = std::to_string(Nummer(r.Ergebnis));
        // For example, result number 3 writes FEHLER = 'ZEIT(3)'. Because the cursor only selects
        // rows with FEHLER NULL, later runs skip the row until the mark is cleared.
        tbZeitDat.setAndPost("FEHLER", "ZEIT(" + code + ")");
        if (log_.bound()) {
            log_.Log("Fehler Mit: " + satz.MINUMM + " Zeit:" + code + " ");
            if (!r.Grund.empty())
                log_.Log(r.Grund);
        }
        tbZeitDat.next();
    }
    tbZeitDat.close();
    if (log_.bound())
        log_.Log(locale::FormatDateTime(NowLocal()) + "  Ende Zeitdat überleiten OK=" +
                 std::to_string(ok) + " Fehler=" + std::to_string(fehler));
}

}  // namespace zs
