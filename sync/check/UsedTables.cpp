/*
 * Holds the fixed list of tables and their columns that the schema check and the write probe walk.
 * Each entry pairs a table name with the column names that a run's statements use.
 */
#include "sync/check/UsedTables.h"

namespace zs {

const std::vector<UsedTable>& UsedTables() {
    // This is a function-local static, built once on the first call and shared by reference with
    // every caller. The order of the tables sets the order in which WriteProbe::Refused tries
    // them.
    static const std::vector<UsedTable> tables = {
        {"ZEITDAT",
         {"MINUMM", "DATUM", "ANFANG", "ENDE", "TANUMM", "ANUMM", "OFNUMM", "BEMERKUNG",
          "KENNZEICHEN", "FEHLER"}},
        {"ZEITERFA",
         {"ZEMINUMM", "ZEAUFZDAT", "ZEANFANG", "ZEENDE", "ZEPAUSEN", "ZEPAUBEZ", "ZETARMTAT",
          "ZEBEMER", "ZEUESTDKZ", "ZEZUKZ", "ZEZUME", "ZESTUECK", "ZEOFNUMM"}},
        {"MITARBEI",
         {"MINUMM", "MINAME", "MIONLINEZEIT", "MIAUSTR", "MIARBSTART", "MITATSTART", "MIZTLASTTS"}},
        {"TAETIGKE",
         {"TANUMM", "TANAME", "TATART", "TARMTAT", "TAONLINEZEIT", "TAMONT", "TAWEGZUL"}},
        {"AUFTRAG",
         {"ANUMM", "AOFNUMM", "AKDNUMM", "ASGEGENST", "ASABGESCHL", "ASFERTABG", "ASMONTZULG"}},
        {"DIENSTPL", {"DPMINUMM", "DPDATUM", "DPSCHICHT"}},
        {"SCHICHTEN",
         {"SCSCHICHT", "SCTAG",   "SCVON",   "SCBIS",    "SCP1VON",   "SCP1BIS",   "SCP1BEZ",
          "SCP2VON",   "SCP2BIS", "SCP2BEZ", "SCP3VON",  "SCP3BIS",   "SCP3BEZ",   "SCP4VON",
          "SCP4BIS",   "SCP4BEZ", "SCUEVOR", "SCUENACH", "SCUEKENNZ", "SCKERNANF", "SCKERNEND"}},
        {"TABZL", {"ZLKENNZ", "ZLEINHEIT"}},
        {"PFADE", {"ID", "PFAD"}},
        {"INIFILE", {"SECTION", "NAME", "WERT"}},
        {"LISTENINI", {"SECTION", "IDENT", "WERT"}},
    };
    return tables;
}

}  // namespace zs
