/*
 * Reads the DEF_LOHN rounding settings over an open connection, each one zero or false when it is
 * missing.
 */
#include "booking/RundungsEinstellungen.h"

#include "config/CIniFile.h"

namespace zs {

TRundungsEinstellungen TRundungsEinstellungen::Lesen(fb::Connection& connection) {
    TDBIniFile ini(1, connection);
    TRundungsEinstellungen r;
    r.rundAnfAuf = ini.ReadInteger("DEF_LOHN", "BDETOLANFA", 0);
    r.rundEndeAb = ini.ReadInteger("DEF_LOHN", "BDETOLENDE", 0);
    r.ImmerRunden = ini.ReadBool("DEF_LOHN", "BDEIMMERRUNDEN", false);
    return r;
}

}  // namespace zs
