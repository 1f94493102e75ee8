#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "booking/Buchungsergebnis.h"
#include "booking/QueryCloser.h"
#include "booking/dmZeiterfa.h"
#include "platform/run/Errors.h"

namespace zs {
namespace {

// Length of the extra travel-allowance row: three minutes.
constexpr double kExtraLaenge = 0.05;

// A segment's share of a break total: what the windows place in it (`imSegment`); when the
// total exceeds that and what they place in the rest of the span (`danach`), the surplus too,
// up to the segment's free working time; when the total is smaller, no more than the total.
double Anteil(double gesamt, double imSegment, double danach, double frei) {
    if (gesamt >= imSegment + danach)
        return frei > 0 ? imSegment + std::min(frei, gesamt - imSegment - danach) : imSegment;
    return gesamt <= imSegment ? gesamt : imSegment;
}

}  // namespace

bool TZeiterfassung::Kollision(double& Anf, double& Ende, bool neu, double edit) {
    for (tbZeiterfa.first(); !tbZeiterfa.eof(); tbZeiterfa.next()) {
        const double anfang = tbZeiterfa.field("ZEANFANG").asFloat();
        const double ende = tbZeiterfa.field("ZEENDE").asFloat();
        if (neu) {
            if (anfang < Ende && ende > Anf)
                return true;
            continue;
        }
        if (anfang == edit)
            continue;
        // An overlap of at most 0.01 hours at either end is moved away instead of refused.
        if (ende - 0.01 <= Anf && Anf < ende)
            Anf += 0.01;
        if (anfang < Ende && Ende <= anfang + 0.01)
            Ende -= 0.01;
        if (anfang < Ende && ende > Anf)
            return true;
    }
    return false;
}

const std::string& TZeiterfassung::OffertZuAuftrag(const std::string& ANumm) {
    if (const auto known = FOffertZuAuftrag.find(ANumm); known != FOffertZuAuftrag.end())
        return known->second;
    QueryCloser closer(qryGetOfnumm);
    qryGetOfnumm.setString("ANUMM", ANumm);
    qryGetOfnumm.open();
    std::string ofnumm =
        qryGetOfnumm.eof() ? std::string() : qryGetOfnumm.field(std::size_t{0}).asString();
    return FOffertZuAuftrag.emplace(ANumm, std::move(ofnumm)).first->second;
}

TZeiterfassung::TTaetigkeit TZeiterfassung::CheckTaetigkeit(const std::string& TaNumm,
                                                            std::string& OfNumm,
                                                            const std::string& ANumm) {
    const TTaetigkeit* found = Taetigkeit(TaNumm);
    if (found == nullptr)
        throw Exception("Unbekannte Tätigkeit \"" + TaNumm + "\"");
    const TTaetigkeit tat = *found;
    if (tat.TATART == "P" || tat.TATART == "R") {
        if (ANumm.empty() && OfNumm.empty())
            throw Exception("interner Fehler! Fehlender Auftrag!");
        if (OfNumm.empty())
            OfNumm = OffertZuAuftrag(ANumm);
    } else if (tat.TATART == "O") {
        if (OfNumm.empty())
            throw Exception("interner Fehler! Fehlendes Offert!");
    } else if (!ANumm.empty() || !OfNumm.empty()) {
        throw Exception("interner Fehler! Tätigkeit ohne Auftrag !");
    }
    return tat;
}

void TZeiterfassung::PausenAnteil(double Anf, double q, double Ende, bool neu, double& GesPau,
                                  double& GesPauBez, double& p1, double& pb1) const {
    if (!neu) {
        p1 = GesPau;
        pb1 = GesPauBez;
    } else {
        double p2 = 0;
        double pb2 = 0;
        CalcSumPausen(Anf, q, p1, pb1, false);
        CalcSumPausen(q, Ende, p2, pb2, false);
        p1 = Anteil(GesPau, p1, p2, q - Anf - p1 - pb1);
        // The paid share's free working time counts the unpaid share just taken.
        pb1 = Anteil(GesPauBez, pb1, pb2, q - Anf - p1 - pb1);
    }
    GesPau -= p1;
    GesPauBez -= pb1;
}

void TZeiterfassung::AppendRow(const std::string& TaNumm, const std::string& OfNumm, double von,
                               double bis) {
    tbZeiterfa.append();
    tbZeiterfa.field("ZEAUFZDAT").setDateTime(FDatum);
    tbZeiterfa.field("ZEMINUMM").setString(FMiNumm);
    tbZeiterfa.field("ZETARMTAT").setString(TaNumm);
    tbZeiterfa.field("ZEOFNUMM").setString(OfNumm);
    tbZeiterfa.field("ZEANFANG").setFloat(von);
    tbZeiterfa.field("ZEENDE").setFloat(bis);
}

void TZeiterfassung::StoreRow(double von, double bis) {
    if (von == bis)
        tbZeiterfa.cancel();
    else
        tbZeiterfa.post();
}

int TZeiterfassung::Insert(const std::string& TaNumm, std::string OfNumm, const std::string& ANumm,
                           double Anf, double Ende, double GesPau, double GesPauBez,
                           const std::string& UeStdKz, const std::string& ZuKz, double ZuMe,
                           std::int32_t Stueck, double edit, std::string memo,
                           bool OptionExtraWegzulage) {
    return Insert(TBuchung{TaNumm, std::move(OfNumm), ANumm, Anf, Ende, GesPau, GesPauBez, UeStdKz,
                           ZuKz, ZuMe, Stueck, edit, std::move(memo), OptionExtraWegzulage});
}

int TZeiterfassung::Insert(TBuchung b) {
    // The net length of the span as passed, before the collision check may move its ends.
    const double N = b.Ende - b.Anf - b.GesPau - b.GesPauBez;
    if (FError != 0)
        return FError;
    try {
        tbZeiterfa.refresh();
        if (Kollision(b.Anf, b.Ende, b.edit == TBuchung::Neu, b.edit))
            return Nummer(TBuchungsergebnis::Kollision);
        const TTaetigkeit tat = CheckTaetigkeit(b.TaNumm, b.OfNumm, b.ANumm);
        return BucheSegmente(b, tat, N);
    } catch (const EFirebirdError& e) {
        // Another user's lock, a lost connection or a full disk says nothing about the
        // booking: the caller undoes it and tries again later instead of refusing it for good.
        if (e.retryable()) {
            if (tbZeiterfa.inserting())
                tbZeiterfa.cancel();
            throw;
        }
        // A start that no committed entry holds is taken by another user's entry that is not
        // committed yet, which the collision check could not see.
        if (e.fault() == DatabaseFault::DuplicateKey && !EintragGespeichert()) {
            tbZeiterfa.cancel();
            throw EFirebirdError(std::string(e.what()) +
                                     " (der Anfang ist von einem noch nicht gespeicherten Eintrag "
                                     "eines anderen Benutzers belegt)",
                                 e.sqlCode(), e.gdsCode(), DatabaseFault::Transient);
        }
        return Abbruch(e.what());
    } catch (const std::bad_alloc&) {
        if (tbZeiterfa.inserting())
            tbZeiterfa.cancel();
        throw;
    } catch (const std::exception& e) {
        return Abbruch(e.what());
    } catch (...) {
        return Abbruch("Unbekannter Fehler");
    }
}

bool TZeiterfassung::EintragGespeichert() {
    if (!tbZeiterfa.inserting())
        return true;
    qryEintrag.setString("ZEMINUMM", FMiNumm);
    qryEintrag.setDateTime("ZEAUFZDAT", FDatum);
    qryEintrag.setFloat("ZEANFANG", tbZeiterfa.field("ZEANFANG").asFloat());
    qryEintrag.open();
    const bool gespeichert = qryEintrag.field(std::size_t{0}).asInteger() > 0;
    qryEintrag.close();
    return gespeichert;
}

int TZeiterfassung::Abbruch(const std::string& message) {
    if (tbZeiterfa.inserting())
        tbZeiterfa.cancel();
    FLastExMessage = message;
    return Nummer(TBuchungsergebnis::Fehler);
}

// A new booking is cut at the shift's overtime boundaries; a replacement is booked as one
// piece in the place of the entry it replaces.
int TZeiterfassung::BucheSegmente(TBuchung& b, const TTaetigkeit& tat, double N) {
    const bool neu = b.edit == TBuchung::Neu;
    int result = Nummer(TBuchungsergebnis::Gebucht);
    TExtraWegzulage extra;
    while (b.Anf < b.Ende) {
        char Art = 'N';
        double q = neu ? Nextbreak(b.Anf, Art) : b.Ende;
        if (b.Ende < q)
            q = b.Ende;
        if (!neu && !ErsetzeEintrag(b.edit, b.memo))
            result = Nummer(TBuchungsergebnis::ErsatzFehlt);
        BucheSegment(b, tat, q, Art, extra);
        b.Anf = q;
    }
    if (!extra.Kz.empty())
        BucheExtraWegzulage(b, extra, N);
    return result;
}

// Deletes the entry being replaced, whose remark takes the place of the booking's; false when
// the day list does not hold it.
bool TZeiterfassung::ErsetzeEintrag(double edit, std::string& memo) {
    if (!tbZeiterfa.locate({{"ZEMINUMM", fb::Value::text(FMiNumm)},
                            {"ZEAUFZDAT", fb::Value::dateTime(FDatum)},
                            {"ZEANFANG", fb::Value::floating(edit)}}))
        return false;
    const fb::Field lang = tbZeiterfa.field("ZEBEMER_LANG");
    memo = lang.isNull() ? tbZeiterfa.field("ZEBEMER").asString() : lang.asString();
    tbZeiterfa.remove();
    return true;
}

// Books the segment b.Anf..q and takes its breaks, its allowance quantity and the remark off
// the booking, so that the next segment gets what is left.
void TZeiterfassung::BucheSegment(TBuchung& b, const TTaetigkeit& tat, double q, char Art,
                                  TExtraWegzulage& extra) {
    const bool neu = b.edit == TBuchung::Neu;
    AppendRow(b.TaNumm, b.OfNumm, b.Anf, q);
    double p1 = 0;
    double pb1 = 0;
    PausenAnteil(b.Anf, q, b.Ende, neu, b.GesPau, b.GesPauBez, p1, pb1);
    tbZeiterfa.field("ZEPAUSEN").setFloat(p1);
    tbZeiterfa.field("ZEPAUBEZ").setFloat(pb1);
    if (const std::string kz = UeberstundenKz(neu, Art, b.UeStdKz); !kz.empty())
        tbZeiterfa.field("ZEUESTDKZ").setString(kz);
    SetzeZulage(b, tat, neu, q - b.Anf - p1, extra);
    b.ZuMe = 0;
    tbZeiterfa.field("ZESTUECK").setInteger(b.Stueck);
    if (!b.memo.empty()) {
        tbZeiterfa.field("ZEBEMER").setString(b.memo);
        b.memo.clear();
    }
    double ende = q;
    // The last segment makes room for the extra row unless it is too short to give any.
    if (!extra.Kz.empty() && ende == b.Ende) {
        if (ende - b.Anf <= kExtraLaenge) {
            extra.kurz = true;
        } else {
            ende = b.Ende - kExtraLaenge;
            tbZeiterfa.field("ZEENDE").setFloat(ende);
        }
    }
    StoreRow(b.Anf, ende);
}

std::string TZeiterfassung::UeberstundenKz(bool neu, char Art, const std::string& UeStdKz) const {
    if (!UeStdKz.empty())
        return UeStdKz;
    return neu && Art == '1' ? FSchichtZeile.SCUEKENNZ : std::string();
}

// The booking's allowance; a new booking without one carries the activity's travel
// allowance, and an assembly activity's travel allowance beside an allowance asks for the
// extra row instead.
void TZeiterfassung::SetzeZulage(const TBuchung& b, const TTaetigkeit& tat, bool neu,
                                 double stunden, TExtraWegzulage& extra) {
    std::string kz = b.ZuKz;
    double menge = 0;
    if (kz != kKeinZuschlag)
        menge = neu && NachStunden(Einheit(kz)) ? stunden : b.ZuMe;
    if (neu && tat.TAWEGZUL != kKeinZuschlag) {
        if (kz == kKeinZuschlag) {
            kz = tat.TAWEGZUL;
            menge = ZulagenMenge(kz, stunden);
        } else if (tat.TAMONT && b.OptionExtraWegzulage) {
            extra.Kz = tat.TAWEGZUL;
        }
    }
    tbZeiterfa.field("ZEZUKZ").setString(kz);
    tbZeiterfa.field("ZEZUME").setFloat(menge);
}

// The extra row carries the travel allowance for the whole span, behind its last segment.
void TZeiterfassung::BucheExtraWegzulage(const TBuchung& b, const TExtraWegzulage& extra,
                                         double N) {
    const double von = extra.kurz ? b.Ende : b.Ende - kExtraLaenge;
    const double bis = extra.kurz ? b.Ende + kExtraLaenge : b.Ende;
    AppendRow(b.TaNumm, b.OfNumm, von, bis);
    tbZeiterfa.field("ZEPAUSEN").setFloat(0);
    tbZeiterfa.field("ZEPAUBEZ").setFloat(0);
    tbZeiterfa.field("ZEZUKZ").setString(extra.Kz);
    tbZeiterfa.field("ZEZUME").setFloat(ZulagenMenge(extra.Kz, N));
    tbZeiterfa.field("ZESTUECK").setInteger(0);
    tbZeiterfa.post();
}

}  // namespace zs
