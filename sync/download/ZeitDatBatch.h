#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/firebird/FbQuery.h"
#include "sync/download/DownloadReply.h"
#include "sync/download/WrittenKeys.h"

namespace zs {

namespace fb {
class Connection;
}

/// Plain records (split into days, not marked) waiting to be written to ZEITDAT together: the
/// day pieces of many records go to the database in one statement run instead of one run each,
/// which on a network link saves a round trip per row. The statement has a fixed number of
/// slots, each one "UPDATE OR INSERT" by key; slots left over stay unused, so that one text is
/// prepared once. It returns a row only for a slot whose write replaced a row of an earlier
/// download with other values, with what that row held.
///
/// All pieces of a record go into the same batch. It commits nothing and sets no savepoint:
/// the caller runs `Write` under one and, when the database refuses the batch, undoes it whole.
class ZeitDatBatch {
  public:
    /// A record waiting in the batch, with its day pieces.
    struct Entry {
        TimeRecord record;
        std::vector<DaySpan> pieces;
    };
    /// Called for each row that a write replaced with other values: the entry and its piece
    /// whose write it was; `q` stands on the statement's row, whose columns from
    /// `kFirstOldColumn` on are those of the single row's write (`UpsertSql`).
    using OnReplaced =
        std::function<void(std::size_t entry, std::size_t piece, const fb::Query& q)>;

    /// Rows one statement run writes at most.
    static constexpr std::size_t kSlots = 32;
    /// Rows of the small block, which a batch of that many rows or fewer takes: compiling the
    /// large one costs the engine some megabytes and tens of milliseconds, which a run that
    /// finds a few records should not pay.
    static constexpr std::size_t kSmallSlots = 4;
    /// Text bytes of one row, and of all rows of a batch, so that the statement's input stays
    /// well below the 64 KB a message may hold; a record with longer texts is written alone.
    static constexpr std::size_t kLongestRowText = 2000;
    static constexpr std::size_t kBatchText = 24000;
    static constexpr std::size_t kFirstOldColumn = 1;

    explicit ZeitDatBatch(fb::Connection& connection);

    /// The one-row write both take: "UPDATE OR INSERT" of the columns MINUMM, DATUM, ANFANG,
    /// ENDE, TANUMM, ANUMM, OFNUMM, BEMERKUNG and KENNZEICHEN from `values` (in that order),
    /// returning what a replaced row held (ReplacedRows::Returning).
    static std::string UpsertSql(const std::array<std::string, 9>& values);

    /// Whether a record with these pieces can go into a batch at all: few enough pieces, short
    /// enough texts.
    static bool Takes(const TimeRecord& r, const std::vector<DaySpan>& pieces);
    /// Whether it fits into what the batch still has room for.
    bool Fits(const TimeRecord& r, const std::vector<DaySpan>& pieces) const;
    /// Whether one of its rows has the key of a row waiting in the batch.
    bool Meets(const TimeRecord& r, const std::vector<DaySpan>& pieces) const;
    void Add(const TimeRecord& r, std::vector<DaySpan> pieces);
    bool empty() const { return entries_.empty(); }
    /// The records waiting, in the order added; the batch is empty afterwards.
    std::vector<Entry> Take();

    /// Writes the pieces of `entries` (at most a batch's worth, as `Take` gives them) in one
    /// statement run and reads its rows to the end. Raises what the database raises; what was
    /// written is then left to the caller to undo.
    void Write(const std::vector<Entry>& entries, const OnReplaced& replaced);

  private:
    static std::size_t RowText(const TimeRecord& r);
    /// One EXECUTE BLOCK of a fixed number of slots, each one "UPDATE OR INSERT" by key.
    struct Block {
        Block(fb::Connection& connection, std::size_t slots);
        fb::Query query;
        /// The parameters of each slot by position (looked up once), in the order of the
        /// columns of `UpsertSql` with the slot's use flag first.
        std::vector<std::array<std::size_t, 10>> params;
    };
    static void BindSlot(Block& block, std::size_t slot, const TimeRecord& r, const DaySpan& d);
    static void BindUnused(Block& block, std::size_t slot);

    Block small_;
    Block large_;
    std::vector<Entry> entries_;
    WrittenKeys keys_;
    std::size_t slotsUsed_ = 0;
    std::size_t textUsed_ = 0;
};

}  // namespace zs
