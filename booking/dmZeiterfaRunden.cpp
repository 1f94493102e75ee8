#include <cmath>

#include "booking/QueryCloser.h"
#include "booking/dmZeiterfa.h"
#include "platform/run/Errors.h"

namespace zs {

void TZeiterfassung::Runden(double& Anfang, double& Ende, bool ArbBeginn, bool ArbEnde) const {
    if (ImmerRunden) {
        // A grid step of 0 minutes or less gives no grid: that end keeps its time instead of
        // dividing by zero, and the other end is still rounded when its own step is valid.
        if (ArbBeginn && rundAnfAuf > 0) {
            const double fA = 60.0 / rundAnfAuf;
            Anfang = static_cast<std::int32_t>(std::ceil(Anfang * fA)) / fA;
        }
        if (ArbEnde && rundEndeAb > 0) {
            const double fE = 60.0 / rundEndeAb;
            Ende = static_cast<double>(static_cast<std::int64_t>(Ende * fE)) / fE;
        }
        return;
    }
    if (ArbBeginn) {
        const double d = FSchichtZeile.SCVON - Anfang;
        if (d > 0 && rundAnfAuf / 60.0 > d)
            Anfang = FSchichtZeile.SCVON;
    }
    if (ArbEnde) {
        const double d = Ende - FSchichtZeile.SCBIS;
        if (d > 0 && rundEndeAb / 60.0 > d)
            Ende = FSchichtZeile.SCBIS;
    }
}

std::string TZeiterfassung::Einheit(const std::string& ZLKennz) {
    // A code that TABZL does not hold has no unit, so it earns the quantity of "any other
    // unit" (0) instead of that of whichever row the table last stood on.
    if (!tbTabZL.locate(ZLKennz))
        return {};
    return tbTabZL.field("ZLEINHEIT").asString();
}

bool TZeiterfassung::NachStunden(const std::string& einheit) {
    return einheit == "STD" || einheit == "%";
}

double TZeiterfassung::ZulagenMenge(const std::string& ZLKennz, double stunden) {
    const std::string einheit = Einheit(ZLKennz);
    if (einheit == "STK")
        return 1;
    return NachStunden(einheit) ? stunden : 0;
}

const std::string& TZeiterfassung::Montagezulage(const std::string& Offert,
                                                 const std::string& Auftrag) {
    const auto key = std::make_pair(Offert, Auftrag);
    if (const auto known = FMontagezulage.find(key); known != FMontagezulage.end())
        return known->second;
    QueryCloser closer(qryAuftrag);
    qryAuftrag.setString("OFNUMM", Offert);
    qryAuftrag.setString("ANUMM", Auftrag);
    qryAuftrag.open();
    std::string zl = qryAuftrag.eof() ? std::string() : qryAuftrag.field("ASMONTZULG").asString();
    return FMontagezulage.emplace(key, std::move(zl)).first->second;
}

void TZeiterfassung::Zulagencheck(const std::string& Tat, const std::string& Offert,
                                  const std::string& Auftrag, double dauer, std::string& ZL,
                                  double& ZM) {
    ZL = kKeinZuschlag;
    ZM = 0;
    const TTaetigkeit* tat = Taetigkeit(Tat);
    if (tat == nullptr)
        throw Exception("Fehlermeldung");
    if (!tat->TAMONT) {
        ZL = tat->TAWEGZUL;
    } else if (Offert.empty() && Auftrag.empty()) {
        ZL = "M1";
    } else {
        ZL = Montagezulage(Offert, Auftrag);
    }
    if (ZL != kKeinZuschlag)
        ZM = ZulagenMenge(ZL, dauer);
}

}  // namespace zs
