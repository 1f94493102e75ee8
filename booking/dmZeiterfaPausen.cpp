/*
 * Derives break time and overtime boundaries from the day's shift definition: `CalcSumPausen` adds
 * each present window's overlap from `CalcPausenAnteil`, and `Nextbreak` gives `BucheSegmente`
 * each segment's end.
 */
#include "booking/dmZeiterfa.h"

namespace zs {

// Example: span 8..10 with window 9.5..11 matches only the third rule and gives 0.5; a span that
// misses the window matches none and gives 0.
double TZeiterfassung::CalcPausenAnteil(double von, double bis, double PauseVon, double PauseBis) {
    // The rules are tested in this order and the last one that holds decides.
    double result = 0;
    if (von <= PauseVon && bis >= PauseBis)
        result = PauseBis - PauseVon;
    if (PauseVon <= von && von <= PauseBis)
        result = PauseBis - von;
    if (PauseVon <= bis && bis <= PauseBis)
        result = bis - PauseVon;
    if (von >= PauseVon && bis <= PauseBis)
        result = bis - von;
    return result;
}

void TZeiterfassung::CalcSumPausen(double von, double bis, double& p, double& pb,
                                   bool bKeinePause) const {
    const auto& fenster = FSchichtZeile.Pausen;
    p = 0;
    pb = 0;
    // The array's size as index means no window is left out.
    std::size_t ausgenommen = fenster.size();
    if (bKeinePause) {
        for (std::size_t n = fenster.size(); n-- > 0;) {
            if (fenster[n].Von > 0 &&
                CalcPausenAnteil(von, bis, fenster[n].Von, fenster[n].Bis) > 0) {
                ausgenommen = n;
                break;
            }
        }
    }
    for (std::size_t n = 0; n < fenster.size(); ++n) {
        // A window with `Von` of zero or below is absent and skipped.
        if (fenster[n].Von <= 0 || n == ausgenommen)
            continue;
        const double a = CalcPausenAnteil(von, bis, fenster[n].Von, fenster[n].Bis);
        (fenster[n].Bezahlt ? pb : p) += a;
    }
}

// Example with SCUEVOR 7 and SCUENACH 16: von 6 gives 7 and '1', von 10 gives 16 and 'N', von 17
// gives 24 and '1'.
double TZeiterfassung::Nextbreak(double von, char& Art) const {
    if (von < FSchichtZeile.SCUEVOR) {
        Art = '1';
        return FSchichtZeile.SCUEVOR;
    }
    if (von < FSchichtZeile.SCUENACH) {
        Art = 'N';
        return FSchichtZeile.SCUENACH;
    }
    Art = '1';
    return 24;
}

}  // namespace zs
