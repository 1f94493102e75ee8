#include "booking/dmZeiterfa.h"

#include "booking/QueryCloser.h"
#include "booking/RundungsEinstellungen.h"
#include "platform/firebird/FbConnection.h"

namespace zs {
namespace {

// The day list names the columns that the booking reads and writes; a remark is read as text
// within the row unless it is long (ZEBEMER_LANG), which spares two blob reads per entry.
const std::string kZeiterfaSelect =
    "Select ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZEENDE, ZEPAUSEN, ZEPAUBEZ, ZETARMTAT, " +
    fb::InlineTextColumns("ZEBEMER", "ZEBEMER_LANG") +
    ", ZEUESTDKZ, ZEZUKZ, ZEZUME, ZESTUECK, ZEOFNUMM\n"
    "from Zeiterfa\n"
    "where ZeMiNumm=:MiNumm and ZeAufzDat=:Datum\n"
    "order by ZEAnfang";

const fb::DataSetSql kZeiterfaSql{
    .select = kZeiterfaSelect,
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

// The roster entry that holds on the day and the shift's definition for the weekday, in one
// statement: DPGEFUNDEN is NULL without a roster entry, SCSCHICHT without a definition (a
// missing or empty shift id looks for the shift "").
const char* const kSchichtSql =
    "SELECT dp.DPGEFUNDEN, dp.DPSCHICHT, sc.SCSCHICHT, sc.SCVON, sc.SCBIS, sc.SCP1VON, "
    "sc.SCP1BIS, sc.SCP1BEZ,\n"
    "    sc.SCP2VON, sc.SCP2BIS, sc.SCP2BEZ, sc.SCP3VON, sc.SCP3BIS, sc.SCP3BEZ, sc.SCP4VON,\n"
    "    sc.SCP4BIS, sc.SCP4BEZ, sc.SCUEVOR, sc.SCUENACH, sc.SCUEKENNZ, sc.SCKERNANF, "
    "sc.SCKERNEND\n"
    "FROM RDB$DATABASE\n"
    "LEFT JOIN (select FIRST 1 1 AS DPGEFUNDEN, dpschicht\n"
    "    from dienstpl\n"
    "    where dpminumm=:MINUMM and dpdatum<=:DATUM\n"
    "    order by DPDATUM desc) dp ON 1 = 1\n"
    "LEFT JOIN SCHICHTEN sc ON sc.SCSCHICHT = COALESCE(dp.DPSCHICHT, '') and sc.SCTAG=:TAG";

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

const std::vector<std::string>& TZeiterfassung::Spalten() {
    static const std::vector<std::string> spalten{
        "ZEMINUMM", "ZEAUFZDAT", "ZEANFANG", "ZEENDE", "ZEPAUSEN", "ZEPAUBEZ", "ZETARMTAT",
        "ZEBEMER",  "ZEUESTDKZ", "ZEZUKZ",   "ZEZUME", "ZESTUECK", "ZEOFNUMM"};
    return spalten;
}

TZeiterfassung::~TZeiterfassung() {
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

void TZeiterfassung::Tag(const std::string& mitarbeiter, std::int32_t datum) {
    if (mitarbeiter == FMiNumm && datum == FDatum)
        return;
    FMiNumm = mitarbeiter;
    FDatum = datum;
    LoadSchicht();
    tbZeiterfa.setString("MiNumm", FMiNumm);
    tbZeiterfa.setDateTime("Datum", FDatum);
    // Opened once; from then on `Insert` reads it.
    if (!tbZeiterfa.active())
        tbZeiterfa.open();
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
    QueryCloser closer(qrySchicht);
    FSchichtZeile = TSchichtZeile{};
    qrySchicht.setString("MINUMM", FMiNumm);
    qrySchicht.setDateTime("DATUM", FDatum);
    qrySchicht.setInteger("TAG", IsoWeekday(FDatum));
    qrySchicht.open();
    if (!qrySchicht.field("DPGEFUNDEN").isNull()) {
        FSchicht = qrySchicht.field("DPSCHICHT").asString();
    } else {
        FError = 1;
        FSchicht.clear();
    }
    if (qrySchicht.field("SCSCHICHT").isNull())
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
