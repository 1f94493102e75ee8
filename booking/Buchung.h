#pragma once

#include <cstdint>
#include <string>

namespace zs {

/// The allowance code that means no allowance.
inline constexpr const char* kKeinZuschlag = "...";

/// One booking of a span of the day context (`TZeiterfassung::Insert`). All times are decimal
/// hours of the booking day.
struct TBuchung {
    /// `edit` of a new booking; any other value is the start of the entry to replace.
    static constexpr double Neu = -1.0;

    std::string TaNumm;    ///< activity
    std::string OfNumm;    ///< offer; may be empty
    std::string ANumm;     ///< order; may be empty
    double Anf = 0;        ///< start of the span
    double Ende = 0;       ///< end of the span, at most 24
    double GesPau = 0;     ///< unpaid break time to book within the span
    double GesPauBez = 0;  ///< paid break time to book within the span
    std::string UeStdKz;   ///< overtime code for every row; empty: the shift's on overtime
    std::string ZuKz = kKeinZuschlag;  ///< allowance code
    double ZuMe = 0;                   ///< allowance quantity
    std::int32_t Stueck = 0;           ///< pieces
    double edit = Neu;
    std::string memo;                   ///< remark, on the first row only
    bool OptionExtraWegzulage = false;  ///< permits the extra travel-allowance row
};

}  // namespace zs
