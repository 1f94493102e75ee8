#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/firebird/FbQuery.h"
#include "sync/download/QuarantineFile.h"
#include "sync/download/ZeitDatWriter.h"

namespace zs {

namespace fb {
class Connection;
}
class DownloadReply;
class Quarantine;
class WrittenKeys;
struct TimeRecord;

/// What became of the elements waiting in the quarantine file when a download tried them again.
struct RestoreResult {
    /// Stored now, or found stored by an earlier run that was stopped before it could take them
    /// off the file: they leave it.
    std::size_t restored = 0;
    /// Still not storable: they stay, with the reason of this try.
    std::size_t stillWaiting = 0;
    /// One line each for the log.
    std::vector<std::string> messages;
    TimeRecordsWritten zeiten;
    StartStatesWritten starts;
    /// The time records stored now, and the line each came from ("Quarantäne zeiten[3] vom ...").
    RecordList<TimeRecord> stored;
    std::vector<std::string> storedFrom;
};

/// Gives the elements waiting in a firm's quarantine file another try: each download stores
/// them as it would store the reply's elements, before those and in the same unit of work, so
/// that a key freed in the meantime (the other record booked) or a cause mended lets them in. An
/// element comes back only where no row holds its keys, whatever that row's mark: it never
/// replaces a row, and waits on while one stands there.
/// Values kept aside because a later delivery replaced them wait for a person and are not
/// tried.
///
/// The order keeps every element exactly once whatever point a run is stopped at:
///  1. `Store` (inside the unit of work) writes the waiting elements; an element whose rows
///     already stand in ZEITDAT with its values was stored by an earlier run stopped before
///     step 3, and is not written again.
///  2. The unit commits; until then the file still holds every element.
///  3. `Finish` rewrites the file in one step without the stored elements (a crash leaves the
///     old file or the new one). Only then may the rows be booked and leave ZEITDAT.
/// A run whose step 3 fails ends before the delete request and the transfer run, so that no
/// element in the file is booked; the next run finds its rows in step 1.
class QuarantineRestore {
  public:
    QuarantineRestore(fb::Connection& connection, std::int32_t firmenId);

    /// Reads the file. Raises Exception naming the file when it cannot be read.
    void Load();
    /// Elements of the file that are tried again.
    std::size_t Retried() const;

    /// Before `Store`: the waiting elements that `data` delivers again are not tried from the
    /// file; the reply's own writing decides about them (a run stopped after the file took
    /// them but before its commit leaves such elements).
    void SkipDelivered(const DownloadReply& data, std::string_view reply);
    /// After the reply is written: those delivered again that it did not keep aside are stored
    /// and leave the file.
    void Settle(const Quarantine& keptAside);

    /// Step 1, inside the download's unit of work. Values that a restored element replaces go
    /// to `quarantine` like the reply's.
    RestoreResult Store(ZeitDatWriter& writer, WrittenKeys& keys, Quarantine& quarantine);
    /// Step 3, after the commit: the file without what was stored, the others with the reason
    /// of this try. Returns the elements still in the file. Raises Exception naming the file.
    std::size_t Finish();

    /// The elements in the firm's file now (0 when there is none).
    static std::size_t Waiting(std::int32_t firmenId);

  private:
    /// The record's rows stand in ZEITDAT with the values it would write.
    bool Stored(const TimeRecord& r);

    fb::Connection& connection_;
    std::int32_t firmenId_;
    std::string path_;
    std::vector<QuarantineFile::Line> lines_;
    /// Identities that leave the file, and new reasons of those that stay.
    std::set<std::string> gone_;
    std::set<std::string> delivered_;
    std::map<std::string, std::string> reasons_;
    fb::Query qryStored;
};

}  // namespace zs
