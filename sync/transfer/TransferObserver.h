#pragma once

namespace zs {

struct TZeitDatSatz;
struct TZeitDatErgebnis;

/// Watches the transfer run book its records (the dry run's report). Both calls come inside
/// the record's unit of work, so what the booking stored is still visible to `After`, also
/// for a refusal that is about to be undone.
class TransferObserver {
  public:
    /// Before the record is booked.
    virtual void Before(const TZeitDatSatz& satz) = 0;
    /// After the booking module has answered for the record.
    virtual void After(const TZeitDatSatz& satz, const TZeitDatErgebnis& ergebnis) = 0;

  protected:
    ~TransferObserver() = default;
};

}  // namespace zs
