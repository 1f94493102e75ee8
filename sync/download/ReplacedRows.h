#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/firebird/FbQuery.h"
#include "sync/download/DownloadReply.h"

namespace zs {

namespace fb {
class Connection;
}
class WrittenKeys;

/// What a ZEITDAT row of an earlier download held before this download replaced or removed it.
struct ReplacedRow {
    /// The row's key (DATUM, ANFANG) and the ENDE it held.
    DaySpan piece;
    std::optional<std::string> MINUMM;
    std::optional<std::string> TANUMM;
    std::optional<std::string> ANUMM;
    std::optional<std::string> OFNUMM;
    std::optional<std::string> KENNZEICHEN;
    /// The mark the row waited with.
    std::optional<std::string> FEHLER;
    std::optional<std::string> BEMERKUNG;

    /// The row in the form of a reply's element, so that a person reads it like any other
    /// element kept aside; FEHLER is the mark the row waited with.
    std::string Element() const;
    /// One line for the log: `by` names the record that took the row's place, or (`removed`)
    /// that ends before it.
    std::string Text(const std::string& by, bool removed = false) const;
    /// Whether the row's span went on past its day: then the record it came from may have
    /// rows on the days after.
    bool EndsAtMidnight() const { return piece.ENDE == 24.0; }
};

/// The rows of an earlier download that the rows of a record delivered again replace or leave
/// behind. Each write of ZEITDAT returns what a row it replaced held (`UpsertSql`); a record
/// delivered again shorter leaves the rows of its earlier form on the days after its new end,
/// which are removed here in the same unit of work.
class ReplacedRows {
  public:
    /// Columns of a write's returned row from `first` on, in the order of `Returning()`.
    static constexpr std::size_t kColumns = 10;

    explicit ReplacedRows(fb::Connection& connection);

    /// The RETURNING list of a ZEITDAT write: what a replaced row held (MINUMM, ENDE, TANUMM,
    /// ANUMM, OFNUMM, KENNZEICHEN, FEHLER), 1 when any value differs from the new one, else 0,
    /// its remark up to 8,000 characters as text and, only when it is longer, whole as a blob.
    static std::string Returning();

    /// The row the write that `q` stands on replaced with other values; nullopt for an insert
    /// or a row that held the same values.
    static std::optional<ReplacedRow> Read(const fb::Query& q, std::size_t first, const DaySpan& d);

    /// After a record's rows are written: `last` is what its last row replaced. When that row
    /// went on past midnight and the new one does not, the record's earlier form went on too:
    /// its rows of the days after (starting at midnight, with the same values, none written by
    /// this download) are removed, and what they held is returned, day by day.
    std::vector<ReplacedRow> RemoveTail(const ReplacedRow& last, double newEnde,
                                        const WrittenKeys& keys);

  private:
    fb::Query qryDelTail;
};

}  // namespace zs
