#include "sync/transfer/TransferRun.h"

#include <cstdint>
#include <string>

#include "booking/ZeitDatBuchung.h"
#include "booking/dmZeiterfa.h"
#include "platform/firebird/FbTransaction.h"
#include "platform/run/StopSignal.h"
#include "platform/text/DateTime.h"
#include "platform/text/Locale.h"

namespace zs {
namespace {

TZeitDatSatz ReadSatz(const fb::Table& row) {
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

}  // namespace

TransferRun::TransferRun(fb::Connection& connection, const TLogString& OnLogString,
                         RunCounts& counts)
    : connection_(connection),
      log_(OnLogString),
      tbZeitDat(connection, "ZEITDAT", "FEHLER is NULL"),
      counts_(counts) {
    // Of two records that overlap, the one met first is booked and the other refused: in a
    // fixed order, the same data always gives the same bookings.
    tbZeitDat.orderBy("MINUMM, DATUM, ANFANG");
}

void TransferRun::DoZeitdatUeberleiten() {
    log_.Log("Start Zeitdat überleiten");
    TZeiterfassung zeiterfassung(connection_);
    std::int32_t ok = 0;
    std::int32_t fehler = 0;
    std::int32_t zurueckgestellt = 0;
    ersterAufschub_.reset();
    // The rows are walked from a cursor opened outside the units of work, so the run holds one
    // row at a time however many wait. Each row is met once: one left for the next run is not
    // tried again in this one.
    for (tbZeitDat.open(); !tbZeitDat.eof(); tbZeitDat.next()) {
        StopSignal::ThrowIfReceived();
        switch (TransferRecord(zeiterfassung)) {
            case Outcome::Booked:
                ++ok;
                break;
            case Outcome::Marked:
                ++fehler;
                break;
            case Outcome::SetAside:
                ++zurueckgestellt;
                break;
        }
    }
    tbZeitDat.close();
    if (log_.bound())
        log_.Log(locale::FormatDateTime(NowLocal()) + "  Ende Zeitdat überleiten OK=" +
                 std::to_string(ok) + " Fehler=" + std::to_string(fehler));
    if (ersterAufschub_) {
        const EFirebirdError& e = *ersterAufschub_;
        throw EFirebirdError(std::to_string(zurueckgestellt) +
                                 " Zeitensätze nicht übergeleitet, sie bleiben für den nächsten "
                                 "Lauf: " +
                                 e.what(),
                             e.sqlCode(), e.gdsCode(), e.fault());
    }
}

// Books the current record in one unit of work: its rows and the deletion of the record
// commit together. On a refusal the unit is undone before the mark is written, so no part of a
// refused booking stays; on a fault of the surroundings (another user's lock, a full disk) it
// is undone and the record stays unmarked.
TransferRun::Outcome TransferRun::TransferRecord(TZeiterfassung& zeiterfassung) {
    const TZeitDatSatz satz = ReadSatz(tbZeitDat);
    try {
        TZeitDatErgebnis r;
        {
            fb::Transaction work(connection_);
            if (observer_)
                observer_->Before(satz);
            r = BucheZeitDat(zeiterfassung, satz);
            if (observer_)
                observer_->After(satz, r);
            if (r.Ergebnis == TBuchungsergebnis::Gebucht) {
                try {
                    tbZeitDat.remove();
                    RunCounts booked;
                    booked.recordsBooked = 1;
                    CommitCounted(work, counts_, booked);
                    return Outcome::Booked;
                } catch (const EFirebirdError& e) {
                    if (e.retryable())
                        throw;
                    // The suite refuses to let the raw record go (a trigger, a constraint):
                    // booked and kept it would be booked again by the next run, so the
                    // booking is undone and the record marked with the database's reason.
                    r = {TBuchungsergebnis::Fehler,
                         std::string("ZEITDAT-Zeile ließ sich nicht löschen, Buchung "
                                     "zurückgenommen: ") +
                             e.what()};
                }
            }
        }
        return Mark(satz, RefusalMark(r.Ergebnis), r.Grund);
    } catch (const EFirebirdError& e) {
        if (!e.retryable())
            throw;
        SetAside(satz, e);
        if (e.endsRun())
            throw;
        return Outcome::SetAside;
    }
}

TransferRun::Outcome TransferRun::Mark(const TZeitDatSatz& satz, RefusalMark mark,
                                       const std::string& reason) {
    const std::string code = std::to_string(Nummer(mark.Code()));
    try {
        tbZeitDat.setAndPost("FEHLER", mark.Text());
    } catch (const EFirebirdError& e) {
        if (e.retryable())
            throw;
        // Unmarked, the record is tried again by the next run; the run ends as a failure, so
        // that somebody sees to it.
        if (log_.bound()) {
            log_.Log("Fehler Mit: " + satz.MINUMM + " Zeit:" + code + " ");
            if (!reason.empty())
                log_.Log(reason);
        }
        SetAside(satz,
                 EFirebirdError("die Fehlermarke " + mark.Text() + " wurde abgewiesen: " + e.what(),
                                e.sqlCode(), e.gdsCode(), e.fault()));
        return Outcome::SetAside;
    }
    counts_.Refused(mark);
    if (log_.bound()) {
        log_.Log("Fehler Mit: " + satz.MINUMM + " Zeit:" + code + " ");
        if (!reason.empty())
            log_.Log(reason);
    }
    return Outcome::Marked;
}

void TransferRun::SetAside(const TZeitDatSatz& satz, const EFirebirdError& e) {
    if (!ersterAufschub_)
        ersterAufschub_ = e;
    if (log_.bound())
        log_.Log("Nicht übergeleitet Mit: " + satz.MINUMM +
                 " Datum: " + locale::FormatShortDate(satz.DATUM) +
                 ", nächster Lauf versucht es erneut: " + e.what());
}

}  // namespace zs
