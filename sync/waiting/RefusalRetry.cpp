/*
 * Books a marked ZEITDAT record again inside a transaction it does not commit, and turns the
 * outcome into the text that follows the mark's meaning on the record's -wartend line. A booking
 * module that cannot be built is noted once in obstacle_; every later call then reports that
 * instead of booking.
 */
#include "sync/waiting/RefusalRetry.h"

#include "booking/Refusal.h"
#include "booking/RefusalMark.h"
#include "booking/ZeitDatBuchung.h"
#include "booking/dmZeiterfa.h"
#include "platform/firebird/FbTransaction.h"
#include "platform/run/Errors.h"

namespace zs {

RefusalRetry::RefusalRetry(fb::Connection& connection) : connection_(connection) {
    try {
        zeiterfassung_ = std::make_unique<TZeiterfassung>(connection_);
    } catch (const Error& e) {
        obstacle_ = e.what();
    }
}

RefusalRetry::~RefusalRetry() = default;

std::string RefusalRetry::Why(const TZeitDatSatz& satz, const RefusalMark& mark) {
    // Only the download stores such a row, marked, as it came: the booking would judge a span
    // that nobody meant.
    if (satz.ENDE < satz.ANFANG && mark.Code() == TBuchungsergebnis::Fehler)
        return ": Ende vor Anfang, vom Abruf nicht aufgeteilt (die Zeit von Hand erfassen)";
    if (!zeiterfassung_)
        return "; nicht erneut versucht: " + obstacle_;
    TZeitDatErgebnis r;
    try {
        // Undone when it ends: the list changes nothing.
        const fb::Transaction work(connection_);
        r = BucheZeitDat(*zeiterfassung_, satz);
    } catch (const Error& e) {
        return "; nicht erneut versucht: " + std::string(e.what());
    }
    if (r.Ergebnis == TBuchungsergebnis::Gebucht)
        return "; erneut versucht: jetzt buchbar (FEHLER leeren, der nächste Lauf bucht den Satz)";
    const Refusal today = Refusal::Of(satz, RefusalMark(r.Ergebnis), r.Grund);
    // Same refusal as the mark: only the reason is returned, cut after the mark's meaning, which
    // the caller's line already shows; empty when the booking gave no reason.
    if (RefusalMark(r.Ergebnis) == mark)
        return r.Grund.empty() ? std::string() : today.reason.substr(mark.Meaning().size());
    // A different refusal today is named with its new mark and its full reason.
    return "; erneut versucht: " + today.mark + " " + today.reason;
}

}  // namespace zs
