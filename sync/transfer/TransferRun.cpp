#include "sync/transfer/TransferRun.h"

#include <cstdint>
#include <optional>
#include <string>

#include "booking/ZeitDatBuchung.h"
#include "booking/dmZeiterfa.h"
#include "platform/firebird/FbTransaction.h"
#include "platform/run/StopSignal.h"
#include "platform/text/Counted.h"
#include "platform/text/DateTime.h"
#include "platform/text/Locale.h"

namespace zs {

TransferRun::TransferRun(fb::Connection& connection, const TLogString& OnLogString,
                         RunCounts& counts)
    : connection_(connection),
      log_(OnLogString),
      tbZeitDat(connection, "ZEITDAT", "FEHLER is NULL"),
      writer_(connection, tbZeitDat),
      counts_(counts) {
    // A remark read from its blob would cost two round trips per record.
    tbZeitDat.readShortTextsInline();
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
        throw EFirebirdError(
            Counted(static_cast<std::size_t>(zurueckgestellt), "Zeitensatz", "Zeitensätze") +
                " nicht übergeleitet, sie bleiben für den nächsten Lauf: " + e.what(),
            e.sqlCode(), e.gdsCode(), e.fault());
    }
}

// Books the current record: its rows and the deletion of the record commit together. A
// refusal writes nothing but the mark; a fault of the surroundings (another user's lock, a full
// disk) leaves the record unmarked for the next run.
TransferRun::Outcome TransferRun::TransferRecord(TZeiterfassung& zeiterfassung) {
    const TZeitDatSatz satz = ZeitDatSatzOf(tbZeitDat);
    try {
        // The dry run's report reads what the booking stored before it is undone, so there the
        // rows are stored one by one.
        if (!observer_ && !statementByStatement_)
            if (const auto outcome = TransferInOneStatement(zeiterfassung, satz))
                return *outcome;
        return TransferInUnitOfWork(zeiterfassung, satz);
    } catch (const EFirebirdError& e) {
        if (!e.retryable())
            throw;
        SetAside(satz, e);
        if (e.endsRun())
            throw;
        return Outcome::SetAside;
    }
}

namespace {

// Has the booking module collect its rows for as long as it lives.
class Collecting {
  public:
    explicit Collecting(TZeiterfassung& zeiterfassung) : zeiterfassung_(zeiterfassung) {
        zeiterfassung_.Sammeln(true);
    }
    ~Collecting() { zeiterfassung_.Sammeln(false); }
    Collecting(const Collecting&) = delete;
    Collecting& operator=(const Collecting&) = delete;

  private:
    TZeiterfassung& zeiterfassung_;
};

}  // namespace

std::optional<TransferRun::Outcome> TransferRun::TransferInOneStatement(
    TZeiterfassung& zeiterfassung, const TZeitDatSatz& satz) {
    TZeitDatErgebnis r;
    {
        const Collecting collecting(zeiterfassung);
        r = BucheZeitDat(zeiterfassung, satz);
        if (r.Ergebnis == TBuchungsergebnis::Gebucht) {
            if (!BookedRecordWriter::Fits(zeiterfassung.Gesammelt().size()))
                return std::nullopt;
            try {
                RunCounts booked;
                booked.recordsBooked = 1;
                if (writer_.Write(zeiterfassung, counts_, booked))
                    return Outcome::Booked;
                return std::nullopt;
            } catch (const EFirebirdError& e) {
                if (e.endsRun())
                    throw;
                // A trigger or constraint refused a row or the deletion, or another user holds
                // one of them: the way statement by statement tells which, refuses the record
                // with that reason or leaves it for the next run, naming the table it met.
                return std::nullopt;
            } catch (const EDatabaseError&) {
                return std::nullopt;
            }
        }
    }
    // Nothing of a refused booking was written.
    return Mark(satz, RefusalMark(r.Ergebnis), r.Grund);
}

// On a refusal the unit is undone before the mark is written, so no part of a refused booking
// stays.
TransferRun::Outcome TransferRun::TransferInUnitOfWork(TZeiterfassung& zeiterfassung,
                                                       const TZeitDatSatz& satz) {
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
                if (!tbZeitDat.remove())
                    // Another user deleted the row or changed its key after the run read it:
                    // what it now holds, if anything, is for the next run to book.
                    throw EFirebirdError(
                        "die ZEITDAT-Zeile ist nicht mehr da (von einem anderen Benutzer gelöscht "
                        "oder geändert), Buchung zurückgenommen",
                        0, 0, DatabaseFault::Transient);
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
    Report(Refusal::Of(satz, mark, reason));
    if (log_.bound()) {
        log_.Log("Fehler Mit: " + satz.MINUMM + " Zeit:" + code + " ");
        if (!reason.empty())
            log_.Log(reason);
    }
    return Outcome::Marked;
}

void TransferRun::Report(const Refusal& refusal) {
    if (refusalLine_ != nullptr && *refusalLine_)
        (*refusalLine_)("Zeitensatz abgewiesen: " + refusal.Text());
    if (counts_.refusals.size() < RunCounts::kRefusalsListed)
        counts_.refusals.push_back(refusal);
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
