#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "booking/ZeitDatBuchung.h"
#include "platform/firebird/FbQuery.h"
#include "sync/download/DownloadReply.h"
#include "sync/download/ZeitDatWriter.h"
#include "sync/log/LogString.h"
#include "sync/transfer/TransferObserver.h"

namespace zs {

namespace fb {
class Connection;
}

/// What a dry run (-dry) would have done, as plain lines for the person who asked: the upload
/// document that was not sent, the ZEITDAT rows that would be written, the ZEITERFA rows that
/// would be booked and the records that would be refused. The lines have no time stamp and
/// are printed whether or not the progress log is on.
class DryRunReport final : public TransferObserver {
  public:
    /// `print` receives every line; the connection is the one the run writes on.
    DryRunReport(fb::Connection& connection, TLogString print);

    /// The upload document, its password digest masked: it opens the service like the
    /// password itself and must not end up in a scheduler's mail.
    void Upload(const std::string& document);
    /// The ZEITDAT rows the download writes for the delivered records, one line per row; the
    /// records it keeps aside are left out. `names`, when given, names each record instead of
    /// its place in the reply.
    void ZeitDat(const RecordList<TimeRecord>& zeiten, const std::vector<SetAside>& beiseite,
                 const std::vector<std::string>& names = {});
    /// An element of the reply that the download would keep aside in the quarantine file.
    void Quarantine(const std::string& reason);
    void Before(const TZeitDatSatz& satz) override;
    void After(const TZeitDatSatz& satz, const TZeitDatErgebnis& ergebnis) override;
    /// The closing line: nothing was stored or sent.
    void Ende(bool download);

    /// Decimal hours as hh:mm, as the booking's minutes are meant.
    static std::string Uhrzeit(double hours);
    /// A date as yyyy-mm-dd, whatever the workstation's locale.
    static std::string IsoDatum(TDateTime day);

  private:
    /// The day's ZEITERFA rows of the record's employee, one text per row.
    std::vector<std::string> Tagesbuchungen(const TZeitDatSatz& satz);

    TLogString print_;
    fb::Query qryTag;
    std::vector<std::string> vorher_;
};

}  // namespace zs
