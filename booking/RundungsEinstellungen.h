#pragma once

#include <cstdint>

namespace zs {

namespace fb {
class Connection;
}

/// The rounding settings of section "DEF_LOHN" of the settings table INIFILE: the tolerances in
/// minutes at the start (BDETOLANFA) and at the end (BDETOLENDE) of the working day, and whether
/// every start and end is rounded to that grid instead of to the shift (BDEIMMERRUNDEN = 1). A
/// missing setting reads 0.
struct TRundungsEinstellungen {
    std::int32_t rundAnfAuf = 0;
    std::int32_t rundEndeAb = 0;
    bool ImmerRunden = false;

    /// Reads them over the open connection; EConvertError for a value that is no integer.
    static TRundungsEinstellungen Lesen(fb::Connection& connection);
};

}  // namespace zs
