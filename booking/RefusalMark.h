#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "booking/Buchungsergebnis.h"

namespace zs {

/// The error mark a refused raw record keeps in ZEITDAT.FEHLER: "ZEIT(" code ")", where the
/// code is the booking's result. The one place that writes, reads and explains the mark.
class RefusalMark {
  public:
    explicit RefusalMark(TBuchungsergebnis code) : code_(code) {}

    /// The mark in FEHLER's text, or nothing when `fehler` is not one of ZEIT(1) to ZEIT(5).
    static std::optional<RefusalMark> Parse(std::string_view fehler);

    /// For statements that select the marked rows: FEHLER starting with this.
    static constexpr std::string_view kPrefix = "ZEIT(";

    TBuchungsergebnis Code() const { return code_; }
    /// "ZEIT(3)".
    std::string Text() const;
    /// What the mark means to the person who has to clear it, in German.
    std::string_view Meaning() const;

    friend bool operator==(const RefusalMark&, const RefusalMark&) = default;

  private:
    TBuchungsergebnis code_;
};

}  // namespace zs
