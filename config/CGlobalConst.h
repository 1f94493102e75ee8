#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zs {

/// The named document paths of the suite; the position is the path's index and its ID in PFADE.
inline constexpr std::array<std::string_view, 59> PfadIdents = {
    "BUCHHALT",    "CADIMPORT",  "CNCBLOCK",      "CNCEINLES",     "CNCPROGR",   "CNCTEST",
    "KDLIEXPORT",  "KUNDASCII",  "LOHNVERREC",    "PICBAUGRUP",    "PICKUNDE",   "PICMATERIA",
    "PICARTIKEL",  "PICPOSITIO", "PICTAETIGK",    "PICTTYP",       "PICWERKZ",   "TSC_DATEN",
    "VERSCHNITT",  "TEXTBAUST",  "AUFTRAGEXPIMP", "ZUSCHNITTEIMP", "SQL",        "OCI",
    "KDBELEGE",    "KDWORD",     "KDPDF",         "KDFAX",         "KDEXCEL",    "KDACAD",
    "KDPHOTOS",    "KDEMAIL",    "KDDIVERS",      "LIWORD",        "LIFAX",      "LIPDF",
    "LIEXCEL",     "LIACAD",     "LIPHOTOS",      "LIEMAIL",       "LIDIVERS",   "MIWORD",
    "MIFAX",       "PADOK",      "MVDOK",         "PMBESTDOK",     "MATDATEIEN", "PICMATVERW",
    "PICPREISANF", "OFFERTDOK",  "MATERIALDOK",   "ARTIKDOK",      "BGRPDOK",    "TTYPDOK",
    "CADEXPORT",   "BACKUP",     "MIPDF",         "MIDIVERS",      "MIEMAIL"};

/// Removes the characters that cannot stand in a file name: tab, " * / : < > ? \ and |.
/// All other characters, those above code 255 included, stay.
std::string CleanFileName(std::string_view name);

}  // namespace zs
