#include "booking/dmZeiterfa.h"

#include "booking/QueryCloser.h"
#include "booking/RundungsEinstellungen.h"
#include "platform/firebird/FbConnection.h"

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
    .remove =
        "DELETE FROM ZEITERFA\n"
        "WHERE\n"
        "  ZEMINUMM = :Old_ZEMINUMM AND ZEAUFZDAT = :Old_ZEAUFZDAT AND "
        "ZEANFANG = :Old_ZEANFANG",
    // No re-read after a store: a stored row stays in the list as written, which is all the
    // booking reads of it, and every booking reads the day afresh before it looks at the list.
    .refresh = {},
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

const char* const kEintragSql =
    "SELECT COUNT(*) FROM ZEITERFA\n"
    "WHERE ZEMINUMM = :ZEMINUMM AND ZEAUFZDAT = :ZEAUFZDAT AND ZEANFANG = :ZEANFANG";

}  // namespace

TZeiterfassung::TZeiterfassung(fb::Connection& connection)
    : tbTat(connection, "Taetigke", "TANUMM", {.emptyStringAsNull = false, .booleanDomains = true}),
      tbTabZL(connection, "TabZL", "ZLKennz"),
      tbZeiterfa(connection, kZeiterfaSql, {.emptyStringAsNull = true, .booleanDomains = true}),
      qryDP(connection, kDPSql),
      qrySchicht(connection, kSchichtSql, {.emptyStringAsNull = false, .booleanDomains = true}),
      qryAuftrag(connection, kAuftragSql),
      qryGetOfnumm(connection, kGetOfnummSql),
      qryEintrag(connection, kEintragSql) {
    const TRundungsEinstellungen rundung = TRundungsEinstellungen::Lesen(connection);
    rundAnfAuf = rundung.rundAnfAuf;
    rundEndeAb = rundung.rundEndeAb;
    ImmerRunden = rundung.ImmerRunden;
    tbTat.open();
    tbTabZL.open();
}

TZeiterfassung::~TZeiterfassung() {
    qrySchicht.close();
    tbZeiterfa.close();
    tbTabZL.close();
    tbTat.close();
}

const TZeiterfassung::TTaetigkeit* TZeiterfassung::Taetigkeit(const std::string& TaNumm) {
    if (FTaetigkeit && FTaetigkeit->TANUMM == TaNumm)
        return &*FTaetigkeit;
    if (!tbTat.locate(TaNumm))
        return nullptr;
    FTaetigkeit =
        TTaetigkeit{TaNumm, tbTat.field("TATART").asString(), tbTat.field("TAWEGZUL").asString(),
                    tbTat.field("TAMONT").asBoolean()};
    return &*FTaetigkeit;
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

}  // namespace zs
