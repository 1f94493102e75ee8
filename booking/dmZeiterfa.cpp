#include "booking/dmZeiterfa.h"

#include <algorithm>
#include <cmath>

#include "config/CIniFile.h"
#include "platform/Errors.h"
#include "platform/FbConnection.h"

namespace zs {
namespace {

const fb::DataSetSql kZeiterfaSql{
    .select =
        "Select *\n"
        "from Zeiterfa\n"
        "where ZeMiNumm=:MiNumm and ZeAufzDat=:Datum\n"
        "order by ZEAnfang",
    .insert =
        "INSERT INTO ZEITERFA\n"
        "  (ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZEENDE, ZEPAUSEN, ZEPAUBEZ, ZETARMTAT, ZEBEMER, "
        "ZEUESTDKZ, ZEZUKZ, ZEZUME, ZESTUECK, ZEOFNUMM)\n"
        "VALUES\n"
        "  (:ZEMINUMM, :ZEAUFZDAT, :ZEANFANG, :ZEENDE, :ZEPAUSEN, :ZEPAUBEZ, :ZETARMTAT, "
        ":ZEBEMER, :ZEUESTDKZ, :ZEZUKZ, :ZEZUME, :ZESTUECK, :ZEOFNUMM)",
    .update =
        "UPDATE ZEITERFA\n"
        "SET\n"
        "  ZEMINUMM = :ZEMINUMM, ZEAUFZDAT = :ZEAUFZDAT, ZEANFANG = :ZEANFANG, "
        "ZEENDE = :ZEENDE, ZEPAUSEN = :ZEPAUSEN, ZEPAUBEZ = :ZEPAUBEZ, "
        "ZETARMTAT = :ZETARMTAT, ZEBEMER = :ZEBEMER, ZEUESTDKZ = :ZEUESTDKZ, "
        "ZEZUKZ = :ZEZUKZ, ZEZUME = :ZEZUME, ZESTUECK = :ZESTUECK, ZEOFNUMM = :ZEOFNUMM\n"
        "WHERE\n"
        "  ZEMINUMM = :Old_ZEMINUMM AND ZEAUFZDAT = :Old_ZEAUFZDAT AND "
        "ZEANFANG = :Old_ZEANFANG",
    .remove =
        "DELETE FROM ZEITERFA\n"
        "WHERE\n"
        "  ZEMINUMM = :Old_ZEMINUMM AND ZEAUFZDAT = :Old_ZEAUFZDAT AND "
        "ZEANFANG = :Old_ZEANFANG",
    .refresh =
        "SELECT ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZEENDE, ZEPAUSEN, ZEPAUBEZ, ZETARMTAT, "
        "ZEBEMER, ZEUESTDKZ, ZEZUKZ, ZEZUME, ZESTUECK, ZEOFNUMM FROM ZEITERFA\n"
        "WHERE\n"
        "  ZEMINUMM = :ZEMINUMM AND ZEAUFZDAT = :ZEAUFZDAT AND ZEANFANG = :ZEANFANG",
    .lock =
        "SELECT NULL FROM ZEITERFA\n"
        "WHERE\n"
        "ZEMINUMM = :Old_ZEMINUMM AND ZEAUFZDAT = :Old_ZEAUFZDAT AND "
        "ZEANFANG = :Old_ZEANFANG\n"
        "FOR UPDATE WITH LOCK",
};

const char* const kDPSql =
    "select  FIRST 1 dpschicht\n"
    "from dienstpl \n"
    "where dpminumm=:MINUMM and dpdatum<=:DATUM\n"
    "order by DPDATUM desc";

const char* const kSchichtSql =
    "SELECT SCVON, SCBIS, SCP1VON, SCP1BIS, SCP1BEZ,\n"
    "    SCP2VON, SCP2BIS, SCP2BEZ, SCP3VON, SCP3BIS, SCP3BEZ, SCP4VON,\n"
    "    SCP4BIS, SCP4BEZ, SCUEVOR, SCUENACH, SCUEKENNZ, SCKERNANF, SCKERNEND\n"
    "FROM SCHICHTEN\n"
    "where SCSCHICHT=:SCHICHT and SCTAG=:TAG";

const char* const kAuftragSql =
    "Select AsMontZulg \n"
    "from AUFTRAG \n"
    "where ANUMM=:ANUMM or AOFNUMM=:OFNUMM";

const char* const kGetOfnummSql =
    "Select AOFNUMM\n"
    "from AUFTRAG \n"
    "where ANUMM=:ANUMM";

const char* const kKeinZuschlag = "...";

// Closes a query when the scope ends, also when an error passes.
class QueryCloser {
  public:
    explicit QueryCloser(fb::Query& query) : query_(query) {}
    ~QueryCloser() { query_.close(); }
    QueryCloser(const QueryCloser&) = delete;
    QueryCloser& operator=(const QueryCloser&) = delete;

  private:
    fb::Query& query_;
};

bool NachStunden(const std::string& einheit) {
    return einheit == "STD" || einheit == "%";
}

}  // namespace

TZeiterfassung::TZeiterfassung(fb::Connection& connection)
    : tbTat(connection, "Taetigke", "TANUMM", {.emptyStringAsNull = false, .booleanDomains = true}),
      tbTabZL(connection, "TabZL", "ZLKennz"),
      tbZeiterfa(connection, kZeiterfaSql, {.emptyStringAsNull = true, .booleanDomains = true}),
      qryDP(connection, kDPSql),
      qrySchicht(connection, kSchichtSql, {.emptyStringAsNull = false, .booleanDomains = true}),
      qryAuftrag(connection, kAuftragSql),
      qryGetOfnumm(connection, kGetOfnummSql) {
    {
        TDBIniFile ini(1, connection);
        rundAnfAuf = ini.ReadInteger("DEF_LOHN", "BDETOLANFA", 0);
        rundEndeAb = ini.ReadInteger("DEF_LOHN", "BDETOLENDE", 0);
        ImmerRunden = ini.ReadBool("DEF_LOHN", "BDEIMMERRUNDEN", false);
    }
    tbTat.open();
    tbTabZL.open();
}

TZeiterfassung::~TZeiterfassung() {
    qrySchicht.close();
    tbZeiterfa.close();
    tbTabZL.close();
    tbTat.close();
}

void TZeiterfassung::Mitarbeiter(const std::string& value) {
    if (value != FMiNumm) {
        FMiNumm = value;
        LoadSchicht();
    }
    SetFilter(FMiNumm, FDatum);
}

void TZeiterfassung::Datum(std::int32_t value) {
    if (value != FDatum) {
        FDatum = value;
        LoadSchicht();
    }
    SetFilter(FMiNumm, FDatum);
}

void TZeiterfassung::SetFilter(const std::string& Mit, TDateTime Datum) {
    tbZeiterfa.setString("MiNumm", Mit);
    tbZeiterfa.setDateTime("Datum", Datum);
    if (tbZeiterfa.active())
        tbZeiterfa.refresh();
    else
        tbZeiterfa.open();
}

void TZeiterfassung::LoadSchicht() {
    if (FDatum == 0 || FMiNumm.empty()) {
        FSchicht.clear();
        return;
    }
    FError = 0;
    {
        QueryCloser closer(qryDP);
        qryDP.setString("MINUMM", FMiNumm);
        qryDP.setDateTime("DATUM", FDatum);
        qryDP.open();
        if (!qryDP.eof()) {
            FSchicht = qryDP.field(std::size_t{0}).asString();
        } else {
            FError = 1;
            FSchicht.clear();
        }
    }
    qrySchicht.close();
    FSchichtZeile = TSchichtZeile{};
    qrySchicht.setString("SCHICHT", FSchicht);
    qrySchicht.setInteger("TAG", IsoWeekday(FDatum));
    qrySchicht.open();
    if (qrySchicht.eof())
        FError = 2;
    else
        ReadSchichtZeile();
}

void TZeiterfassung::ReadSchichtZeile() {
    auto zeit = [this](const char* name) { return qrySchicht.field(name).asFloat(); };
    TSchichtZeile z;
    z.SCVON = zeit("SCVON");
    z.SCBIS = zeit("SCBIS");
    for (std::size_t n = 0; n < z.Pausen.size(); ++n) {
        const std::string prefix = "SCP" + std::to_string(n + 1);
        z.Pausen[n].Von = zeit((prefix + "VON").c_str());
        z.Pausen[n].Bis = zeit((prefix + "BIS").c_str());
        z.Pausen[n].Bezahlt = qrySchicht.field(prefix + "BEZ").asBoolean();
    }
    z.SCUEVOR = zeit("SCUEVOR");
    z.SCUENACH = zeit("SCUENACH");
    z.SCUEKENNZ = qrySchicht.field("SCUEKENNZ").asString();
    z.SCKERNANF = zeit("SCKERNANF");
    z.SCKERNEND = zeit("SCKERNEND");
    FSchichtZeile = std::move(z);
}

double TZeiterfassung::CalcPausenAnteil(double von, double bis, double PauseVon, double PauseBis) {
    // The rules are tested in this order and the last one that holds decides.
    double result = 0;
    if (von <= PauseVon && bis >= PauseBis)
        result = PauseBis - PauseVon;
    if (PauseVon <= von && von <= PauseBis)
        result = PauseBis - von;
    if (PauseVon <= bis && bis <= PauseBis)
        result = bis - PauseVon;
    if (von >= PauseVon && bis <= PauseBis)
        result = bis - von;
    return result;
}

void TZeiterfassung::CalcSumPausen(double von, double bis, double& p, double& pb,
                                   bool bKeinePause) const {
    const auto& fenster = FSchichtZeile.Pausen;
    p = 0;
    pb = 0;
    std::size_t ausgenommen = fenster.size();
    if (bKeinePause) {
        for (std::size_t n = fenster.size(); n-- > 0;) {
            if (fenster[n].Von > 0 &&
                CalcPausenAnteil(von, bis, fenster[n].Von, fenster[n].Bis) > 0) {
                ausgenommen = n;
                break;
            }
        }
    }
    for (std::size_t n = 0; n < fenster.size(); ++n) {
        if (fenster[n].Von <= 0 || n == ausgenommen)
            continue;
        const double a = CalcPausenAnteil(von, bis, fenster[n].Von, fenster[n].Bis);
        (fenster[n].Bezahlt ? pb : p) += a;
    }
}

double TZeiterfassung::Nextbreak(double von, char& Art) const {
    if (von < FSchichtZeile.SCUEVOR) {
        Art = '1';
        return FSchichtZeile.SCUEVOR;
    }
    if (von < FSchichtZeile.SCUENACH) {
        Art = 'N';
        return FSchichtZeile.SCUENACH;
    }
    Art = '1';
    return 24;
}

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

void TZeiterfassung::Zulagencheck(const std::string& Tat, const std::string& Offert,
                                  const std::string& Auftrag, double dauer, std::string& ZL,
                                  double& ZM) {
    ZL = kKeinZuschlag;
    ZM = 0;
    if (!tbTat.locate(Tat))
        throw Exception("Fehlermeldung");
    if (!tbTat.field("TAMONT").asBoolean()) {
        ZL = tbTat.field("TAWEGZUL").asString();
    } else if (Offert.empty() && Auftrag.empty()) {
        ZL = "M1";
    } else {
        QueryCloser closer(qryAuftrag);
        qryAuftrag.setString("OFNUMM", Offert);
        qryAuftrag.setString("ANUMM", Auftrag);
        qryAuftrag.open();
        ZL = qryAuftrag.eof() ? std::string() : qryAuftrag.field("ASMONTZULG").asString();
    }
    if (ZL == kKeinZuschlag)
        return;
    const std::string einheit = Einheit(ZL);
    if (einheit == "STK")
        ZM = 1.0;
    else if (NachStunden(einheit))
        ZM = dauer;
}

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

TZeiterfassung::TTaetigkeit TZeiterfassung::CheckTaetigkeit(const std::string& TaNumm,
                                                            std::string& OfNumm,
                                                            const std::string& ANumm) {
    if (!tbTat.locate(TaNumm))
        throw Exception("Unbekannte Tätigkeit \"" + TaNumm + "\"");
    TTaetigkeit tat{tbTat.field("TATART").asString(), tbTat.field("TAWEGZUL").asString(),
                    tbTat.field("TAMONT").asBoolean()};
    if (tat.TATART == "P" || tat.TATART == "R") {
        if (ANumm.empty() && OfNumm.empty())
            throw Exception("interner Fehler! Fehlender Auftrag!");
        if (OfNumm.empty()) {
            QueryCloser closer(qryGetOfnumm);
            qryGetOfnumm.setString("ANUMM", ANumm);
            qryGetOfnumm.open();
            OfNumm =
                qryGetOfnumm.eof() ? std::string() : qryGetOfnumm.field(std::size_t{0}).asString();
        }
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
        // The segment keeps what the windows place in it; a surplus of the totals over what
        // the windows place in the rest of the span goes to it up to its working time.
        double p2 = 0;
        double pb2 = 0;
        CalcSumPausen(Anf, q, p1, pb1, false);
        CalcSumPausen(q, Ende, p2, pb2, false);
        if (GesPau >= p1 + p2) {
            const double r = q - Anf - p1 - pb1;
            if (r > 0)
                p1 += std::min(r, GesPau - p1 - p2);
        } else if (GesPau <= p1) {
            p1 = GesPau;
        }
        if (GesPauBez >= pb1 + pb2) {
            const double r = q - Anf - p1 - pb1;
            if (r > 0)
                pb1 += std::min(r, GesPauBez - pb1 - pb2);
        } else if (GesPauBez <= pb1) {
            pb1 = GesPauBez;
        }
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
    const double N = Ende - Anf - GesPau - GesPauBez;
    if (FError != 0)
        return FError;
    int result = 0;
    try {
        tbZeiterfa.refresh();
        const bool neu = edit == -1;
        if (Kollision(Anf, Ende, neu, edit))
            return 3;
        const TTaetigkeit tat = CheckTaetigkeit(TaNumm, OfNumm, ANumm);

        std::string W;
        bool kurz = false;
        while (Anf < Ende) {
            char Art = 'N';
            double q = neu ? Nextbreak(Anf, Art) : Ende;
            if (Ende < q)
                q = Ende;
            if (!neu) {
                if (tbZeiterfa.locate({{"ZEMINUMM", fb::Value::text(FMiNumm)},
                                       {"ZEAUFZDAT", fb::Value::dateTime(FDatum)},
                                       {"ZEANFANG", fb::Value::floating(edit)}})) {
                    // The remark of the replaced entry takes the place of the argument.
                    memo = tbZeiterfa.field("ZEBEMER").asString();
                    tbZeiterfa.remove();
                } else {
                    result = 4;
                }
            }
            AppendRow(TaNumm, OfNumm, Anf, q);

            double p1 = 0;
            double pb1 = 0;
            PausenAnteil(Anf, q, Ende, neu, GesPau, GesPauBez, p1, pb1);
            tbZeiterfa.field("ZEPAUSEN").setFloat(p1);
            tbZeiterfa.field("ZEPAUBEZ").setFloat(pb1);

            if (neu && Art == '1')
                tbZeiterfa.field("ZEUESTDKZ").setString(FSchichtZeile.SCUEKENNZ);
            if (!UeStdKz.empty())
                tbZeiterfa.field("ZEUESTDKZ").setString(UeStdKz);

            tbZeiterfa.field("ZEZUKZ").setString(ZuKz);
            if (ZuKz == kKeinZuschlag) {
                tbZeiterfa.field("ZEZUME").setFloat(0);
            } else {
                const bool nachStunden = neu && NachStunden(Einheit(ZuKz));
                tbZeiterfa.field("ZEZUME").setFloat(nachStunden ? q - Anf - p1 : ZuMe);
            }
            ZuMe = 0;

            if (neu && tat.TAWEGZUL != kKeinZuschlag) {
                if (ZuKz == kKeinZuschlag) {
                    tbZeiterfa.field("ZEZUKZ").setString(tat.TAWEGZUL);
                    const std::string einheit = Einheit(tat.TAWEGZUL);
                    double menge = 0;
                    if (NachStunden(einheit))
                        menge = q - Anf - p1;
                    else if (einheit == "STK")
                        menge = 1;
                    tbZeiterfa.field("ZEZUME").setFloat(menge);
                } else if (tat.TAMONT && OptionExtraWegzulage) {
                    W = tat.TAWEGZUL;
                }
            }
            tbZeiterfa.field("ZESTUECK").setInteger(Stueck);
            if (!memo.empty()) {
                tbZeiterfa.field("ZEBEMER").setString(memo);
                memo.clear();
            }
            double ende = q;
            if (!W.empty() && ende == Ende) {
                if (ende - Anf <= 0.05) {
                    kurz = true;
                } else {
                    ende = Ende - 0.05;
                    tbZeiterfa.field("ZEENDE").setFloat(ende);
                }
            }
            StoreRow(Anf, ende);
            Anf = q;
        }

        if (!W.empty()) {
            const double von = kurz ? Ende : Ende - 0.05;
            const double bis = kurz ? Ende + 0.05 : Ende;
            AppendRow(TaNumm, OfNumm, von, bis);
            tbZeiterfa.field("ZEPAUSEN").setFloat(0);
            tbZeiterfa.field("ZEPAUBEZ").setFloat(0);
            tbZeiterfa.field("ZEZUKZ").setString(W);
            const std::string einheit = Einheit(W);
            double menge = 0;
            if (einheit == "STK")
                menge = 1;
            else if (NachStunden(einheit))
                menge = N;
            tbZeiterfa.field("ZEZUME").setFloat(menge);
            tbZeiterfa.field("ZESTUECK").setInteger(0);
            tbZeiterfa.post();
        }
        return result;
    } catch (const std::exception& e) {
        if (tbZeiterfa.inserting())
            tbZeiterfa.cancel();
        FLastExMessage = e.what();
        return 5;
    } catch (...) {
        if (tbZeiterfa.inserting())
            tbZeiterfa.cancel();
        FLastExMessage = "Unbekannter Fehler";
        return 5;
    }
}

}  // namespace zs
