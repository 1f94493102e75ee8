#pragma once

#include <cstdint>

namespace zs {

/// Outcome of a booking. The numbers are those that `TZeiterfassung::Insert` returns and that
/// the error mark ZEIT(n) of a raw record carries.
enum class TBuchungsergebnis : std::int32_t {
    Gebucht = 0,
    KeinDienstplan = 1,  ///< the duty roster has no entry for the employee on the day
    KeineSchicht = 2,    ///< the shift has no definition for the weekday
    Kollision = 3,       ///< the span overlaps an entry already booked for the day
    ErsatzFehlt = 4,     ///< the entry to replace was not found; the span was booked as new
    Fehler = 5,          ///< an error was caught; its message says why
};

inline std::int32_t Nummer(TBuchungsergebnis ergebnis) {
    return static_cast<std::int32_t>(ergebnis);
}

}  // namespace zs
