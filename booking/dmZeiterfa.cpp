#include "booking/dmZeiterfa.h"

#include <algorithm>

#include "booking/QueryCloser.h"
#include "booking/RundungsEinstellungen.h"
#include "platform/firebird/FbConnection.h"
#include "platform/run/Errors.h"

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

// For each day from VON to BIS: whether a roster entry holds (DPGEFUNDEN, NULL without one),
// the shift it gives, and that shift's definition for the ISO weekday (SCSCHICHT NULL without
// one; a missing or empty shift id looks for the shift ""). One statement for some days ahead
// instead of two per employee and day.
const char* const kSchichtSql =
    "WITH RECURSIVE TAGE (TAG) AS (\n"
    "    SELECT CAST(:VON AS DATE) FROM RDB$DATABASE\n"
    "    UNION ALL SELECT TAG + 1 FROM TAGE WHERE TAG < :BIS),\n"
    "DP AS (SELECT t.TAG,\n"
    "    (select FIRST 1 1 from dienstpl where dpminumm=:MINUMM and dpdatum<=t.TAG) "
    "AS DPGEFUNDEN,\n"
    "    (select FIRST 1 dpschicht from dienstpl where dpminumm=:MINUMM and dpdatum<=t.TAG\n"
    "     order by DPDATUM desc) AS DPSCHICHT\n"
    "    FROM TAGE t)\n"
    "SELECT dp.TAG, dp.DPGEFUNDEN, dp.DPSCHICHT, sc.SCSCHICHT, sc.SCVON, sc.SCBIS, sc.SCP1VON, "
    "sc.SCP1BIS, sc.SCP1BEZ,\n"
    "    sc.SCP2VON, sc.SCP2BIS, sc.SCP2BEZ, sc.SCP3VON, sc.SCP3BIS, sc.SCP3BEZ, sc.SCP4VON,\n"
    "    sc.SCP4BIS, sc.SCP4BEZ, sc.SCUEVOR, sc.SCUENACH, sc.SCUEKENNZ, sc.SCKERNANF, "
    "sc.SCKERNEND\n"
    "FROM DP dp\n"
    "LEFT JOIN SCHICHTEN sc ON sc.SCSCHICHT = COALESCE(dp.DPSCHICHT, '')\n"
    "    and sc.SCTAG = IIF(EXTRACT(WEEKDAY FROM dp.TAG) = 0, 7, EXTRACT(WEEKDAY FROM dp.TAG))\n"
    "ORDER BY dp.TAG";

// Days after the booking day whose shifts `Tag` reads with it: a month of an employee's records
// costs one statement.
constexpr std::int32_t kSchichtenVoraus = 31;

// 9999-12-31, the last day a DATE column holds.
constexpr std::int32_t kLetzterTag = 2958465;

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
    FTagGelesen = false;
    if (value != FMiNumm) {
        FMiNumm = value;
        LoadSchicht();
    }
    SetFilter(FMiNumm, FDatum);
}

void TZeiterfassung::Datum(std::int32_t value) {
    FTagGelesen = false;
    if (value != FDatum) {
        FDatum = value;
        LoadSchicht();
    }
    SetFilter(FMiNumm, FDatum);
}

void TZeiterfassung::Tag(const std::string& mitarbeiter, std::int32_t datum) {
    if (FTagGelesen && mitarbeiter == FMiNumm && datum == FDatum)
        return;
    FMiNumm = mitarbeiter;
    FDatum = datum;
    // Every employee and day is looked up, the empty employee number and day zero too: the
    // shift, its error and its breaks are this day's, never those of the record before.
    if (FSchichtenVon != FMiNumm || !FSchichten.contains(FDatum))
        ReadSchichten(kSchichtenVoraus);
    UseSchicht(FSchichten.at(FDatum));
    FTagGelesen = true;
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
    // The single setters set employee and day one after the other: until both are set there
    // is no day to look up, and the last lookup's error stands.
    if (FDatum == 0 || FMiNumm.empty()) {
        FSchicht.clear();
        return;
    }
    ReadSchichten(0);
    UseSchicht(FSchichten.at(FDatum));
}

void TZeiterfassung::UseSchicht(const TTagesSchicht& t) {
    FError = t.Fehler;
    FSchicht = t.Schicht;
    FSchichtZeile = t.Zeile;
}

void TZeiterfassung::ReadSchichten(std::int32_t voraus) {
    FSchichten.clear();
    FSchichtenVon = FMiNumm;
    QueryCloser closer(qrySchicht);
    qrySchicht.setString("MINUMM", FMiNumm);
    qrySchicht.setDateTime("VON", FDatum);
    // No further than the last day a date can hold: the days read ahead of a record in
    // December 9999 end there.
    qrySchicht.setDateTime("BIS", std::min(FDatum + voraus, kLetzterTag));
    for (qrySchicht.open(); !qrySchicht.eof(); qrySchicht.next()) {
        const std::int32_t tag = DayNumber(qrySchicht.field("TAG").asDateTime());
        // Of two definitions for one shift and weekday, the first one read counts.
        if (FSchichten.contains(tag))
            continue;
        TTagesSchicht t;
        if (!qrySchicht.field("DPGEFUNDEN").isNull())
            t.Schicht = qrySchicht.field("DPSCHICHT").asString();
        else
            t.Fehler = 1;
        if (qrySchicht.field("SCSCHICHT").isNull())
            t.Fehler = 2;
        else
            t.Zeile = ReadSchichtZeile();
        FSchichten.emplace(tag, std::move(t));
    }
    if (!FSchichten.contains(FDatum))
        throw EDatabaseError("Keine Schicht für den Tag gelesen (Tabelle DIENSTPL)");
}

TSchichtZeile TZeiterfassung::ReadSchichtZeile() const {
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
    return z;
}

}  // namespace zs
