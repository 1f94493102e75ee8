#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "booking/Buchung.h"
#include "platform/firebird/FbDataSet.h"
#include "platform/firebird/FbKeyedTable.h"
#include "platform/firebird/FbQuery.h"
#include "platform/text/DateTime.h"

namespace zs {

namespace fb {
class Connection;
}

/// One break window of a shift definition; absent unless it starts after midnight.
struct TPausenFenster {
    double Von = 0;
    double Bis = 0;
    bool Bezahlt = false;
};

/// The shift definition of the day context as read from SCHICHTEN; all 0, false or empty when
/// the shift has no definition for the weekday.
struct TSchichtZeile {
    double SCVON = 0;
    double SCBIS = 0;
    std::array<TPausenFenster, 4> Pausen{};
    double SCUEVOR = 0;
    double SCUENACH = 0;
    std::string SCUEKENNZ;
    double SCKERNANF = 0;
    double SCKERNEND = 0;
};

/// The booking module: books time spans of one employee and day into ZEITERFA, with the shift
/// of the duty roster, its breaks and overtime boundaries, rounding and allowances.
class TZeiterfassung {
  public:
    /// Reads the rounding settings of section "DEF_LOHN" and the activity and allowance-kind
    /// tables; the connection must be open and stay open for the module's life.
    explicit TZeiterfassung(fb::Connection& connection);
    ~TZeiterfassung();
    TZeiterfassung(const TZeiterfassung&) = delete;
    TZeiterfassung& operator=(const TZeiterfassung&) = delete;

    /// Sets the employee of the day context, looks up the shift when it changed, and re-reads
    /// the day list in any case.
    void Mitarbeiter(const std::string& value);
    const std::string& Mitarbeiter() const { return FMiNumm; }
    /// Sets the booking day (whole days since 1899-12-30), as `Mitarbeiter` does the employee.
    void Datum(std::int32_t value);
    /// Sets employee and day at once and looks up the shift when either changed, for every
    /// employee number and day (the empty number and day zero too), so that nothing of the
    /// day context before stays; the day list is read by `Insert`, which reads it afresh in any
    /// case. The roster and shifts of the employee's next days (up to 9999-12-31) are read with
    /// the day's, so that the records of one employee, taken in the order of their days, read
    /// them once for a month of days.
    void Tag(const std::string& mitarbeiter, std::int32_t datum);
    std::int32_t Datum() const { return FDatum; }
    /// The shift id that the duty roster gives the employee on the day; empty when none.
    const std::string& Schicht() const { return FSchicht; }
    /// The message of the last error that `Insert` caught.
    const std::string& GetLastExceptionMessage() const { return FLastExMessage; }
    /// The day's shift definition as found by the last lookup.
    const TSchichtZeile& SchichtZeile() const { return FSchichtZeile; }
    /// The day list: the booked entries of the day context, ordered by start.
    const fb::DataSet& Tagesliste() const { return tbZeiterfa; }

    /// While on, `Insert` stores nothing: the rows it books stay in the day list as if stored
    /// and are handed to the caller (`Gesammelt`), who writes them with other work in one
    /// statement. Only for new bookings: replacing an entry would delete it first.
    void Sammeln(bool an) noexcept { tbZeiterfa.collectInserts(an); }
    /// The rows the last `Insert` booked while collecting, as the day list's columns hold them.
    const std::vector<std::vector<fb::Value>>& Gesammelt() const { return tbZeiterfa.collected(); }

    /// The ZEITERFA columns a booked row is written with, in the order of the insert statement.
    static const std::vector<std::string>& Spalten();

    /// Points the day list at the entries of employee `Mit` on day `Datum`, ordered by start.
    void SetFilter(const std::string& Mit, TDateTime Datum);

    /// Length of the overlap of the span von..bis with the break window PauseVon..PauseBis.
    static double CalcPausenAnteil(double von, double bis, double PauseVon, double PauseBis);
    /// Unpaid (`p`) and paid (`pb`) break time of the shift's windows within von..bis; with
    /// `bKeinePause` the highest window that the span overlaps is left out.
    void CalcSumPausen(double von, double bis, double& p, double& pb, bool bKeinePause) const;
    /// The next overtime boundary after `von`; `Art` is '1' for an overtime segment starting
    /// at `von`, 'N' for one within normal hours.
    double Nextbreak(double von, char& Art) const;

    /// Adjusts the ends of the working day by the tolerance settings (towards the shift's
    /// times) or, in always-rounding mode, to the settings' grid of minutes.
    void Runden(double& Anfang, double& Ende, bool ArbBeginn, bool ArbEnde) const;
    /// The allowance code `ZL` and quantity `ZM` that a span of net length `dauer` earns.
    void Zulagencheck(const std::string& Tat, const std::string& Offert, const std::string& Auftrag,
                      double dauer, std::string& ZL, double& ZM);

    /// Books the span Anf..Ende of the day context, cut at the overtime boundaries; `edit` -1
    /// books a new span, any other value replaces the entry starting then. Result (see
    /// `TBuchungsergebnis`): 0 booked, 1/2 no roster entry/shift definition, 3 collision, 4 entry
    /// to replace missing (booked as new), 5 error caught (see `GetLastExceptionMessage`).
    /// Rows stored before a refusal stay stored: the caller runs the booking in a transaction
    /// and undoes it. A database error that a later try may not meet (EFirebirdError with
    /// `retryable()`: a lock conflict, a lost connection, a full disk; a start that another
    /// user's write holds, not yet committed) is not turned into 5 but passed on, as is a lack
    /// of memory.
    int Insert(TBuchung b);
    /// `Insert` with the booking's values in their positional order.
    int Insert(const std::string& TaNumm, std::string OfNumm, const std::string& ANumm, double Anf,
               double Ende, double GesPau, double GesPauBez, const std::string& UeStdKz,
               const std::string& ZuKz, double ZuMe, std::int32_t Stueck, double edit,
               std::string memo, bool OptionExtraWegzulage);

  private:
    struct TTaetigkeit {
        std::string TANUMM;
        std::string TATART;
        std::string TAWEGZUL;
        bool TAMONT = false;
    };
    /// The extra travel-allowance row a booking asks for: its code (empty for none), and
    /// whether the last segment was too short to give it room.
    struct TExtraWegzulage {
        std::string Kz;
        bool kurz = false;
    };

    /// The shift of the day context as a lookup of that day alone gives it, once both employee
    /// and day are set.
    void LoadSchicht();
    /// Reads the shifts of the day context's employee on its day and `voraus` days after it.
    void ReadSchichten(std::int32_t voraus);
    /// The shift definition of the lookup's current row.
    TSchichtZeile ReadSchichtZeile() const;

    std::string Einheit(const std::string& ZLKennz);
    static bool NachStunden(const std::string& einheit);
    /// The quantity an allowance earns by its unit: 1 by the piece, `stunden` by the hour or
    /// percent, 0 for any other unit.
    double ZulagenMenge(const std::string& ZLKennz, double stunden);

    /// The activity `TaNumm` of TAETIGKE; nullptr when the table holds none. The table is read
    /// whole when the module is created, so the last activity found is kept: the allowance check
    /// and the booking of one record look it up once.
    const TTaetigkeit* Taetigkeit(const std::string& TaNumm);
    bool Kollision(double& Anf, double& Ende, bool neu, double edit);
    /// The offer number of order `ANumm`; empty when there is none.
    const std::string& OffertZuAuftrag(const std::string& ANumm);
    /// The assembly allowance of the order that `Auftrag` or `Offert` names; empty for none.
    const std::string& Montagezulage(const std::string& Offert, const std::string& Auftrag);
    TTaetigkeit CheckTaetigkeit(const std::string& TaNumm, std::string& OfNumm,
                                const std::string& ANumm);
    int BucheSegmente(TBuchung& b, const TTaetigkeit& tat, double N);
    void BucheSegment(TBuchung& b, const TTaetigkeit& tat, double q, char Art,
                      TExtraWegzulage& extra);
    bool ErsetzeEintrag(double edit, std::string& memo);
    void PausenAnteil(double Anf, double q, double Ende, bool neu, double& GesPau,
                      double& GesPauBez, double& p1, double& pb1) const;
    std::string UeberstundenKz(bool neu, char Art, const std::string& UeStdKz) const;
    void SetzeZulage(const TBuchung& b, const TTaetigkeit& tat, bool neu, double stunden,
                     TExtraWegzulage& extra);
    void BucheExtraWegzulage(const TBuchung& b, const TExtraWegzulage& extra, double N);
    void AppendRow(const std::string& TaNumm, const std::string& OfNumm, double von, double bis);
    void StoreRow(double von, double bis);
    int Abbruch(const std::string& message);
    /// Whether a committed entry holds the start of the row that could not be stored because
    /// its key is taken: then the booking itself is at fault.
    bool EintragGespeichert();

    fb::KeyedTable tbTat;
    fb::KeyedTable tbTabZL;
    fb::DataSet tbZeiterfa;
    fb::Query qrySchicht;
    fb::Query qryAuftrag;
    fb::Query qryGetOfnumm;
    fb::Query qryEintrag;

    std::optional<TTaetigkeit> FTaetigkeit;
    /// What the roster gives an employee on a day: the shift, the lookup's error (0, 1 or 2)
    /// and the definition.
    struct TTagesSchicht {
        std::string Schicht;
        std::int32_t Fehler = 0;
        TSchichtZeile Zeile;
    };
    /// Makes `t` the shift of the day context.
    void UseSchicht(const TTagesSchicht& t);
    /// The days read ahead, of employee `FSchichtenVon`.
    std::map<std::int32_t, TTagesSchicht> FSchichten;
    std::string FSchichtenVon;
    /// The orders looked up, for the module's life (one run): an order's offer number and
    /// assembly allowance are copied into the booking as they stand when it is booked, and a run
    /// takes minutes, so reading them once per order number changes no booking that a read per
    /// record would not have changed in the same way a moment earlier.
    std::map<std::string, std::string> FOffertZuAuftrag;
    std::map<std::pair<std::string, std::string>, std::string> FMontagezulage;

    std::string FMiNumm;
    std::string FSchicht;
    std::int32_t FDatum = 0;
    /// Whether `Tag` looked up the day context as it stands; the single setters leave it
    /// looked up by halves.
    bool FTagGelesen = false;
    std::int32_t FError = 0;
    std::string FLastExMessage;
    std::int32_t rundAnfAuf = 0;
    std::int32_t rundEndeAb = 0;
    bool ImmerRunden = false;
    TSchichtZeile FSchichtZeile;
};

}  // namespace zs
