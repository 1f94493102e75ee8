#pragma once

#include <string>

#include "booking/RefusalMark.h"

namespace zs {

struct TZeitDatSatz;

/// One refused raw record as a person is told of it: in the run's output (the journal of a
/// service that runs without a progress log), in its summary and by -wartend. Without it the
/// mark alone would say "Fehler beim Buchen", and the reason would be lost with the run.
struct Refusal {
    /// "MINUMM E2, 2026-12-07 8 bis 9".
    std::string record;
    /// "ZEIT(5)".
    std::string mark;
    /// The mark's meaning and, where the booking gave one, its reason; one line, cut short.
    std::string reason;

    static Refusal Of(const TZeitDatSatz& satz, RefusalMark mark, const std::string& grund);
    /// The record as the refusal names it.
    static std::string Record(const TZeitDatSatz& satz);
    /// "MINUMM E2, ...: ZEIT(1) kein Dienstplaneintrag für den Tag".
    std::string Text() const;
};

}  // namespace zs
