#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sync/download/DownloadReply.h"

namespace zs {

/// The ZEITDAT rows one download has written, by the key a row delivered again is matched on
/// (employee, day, start as stored), each with a fingerprint of what was written there. The
/// start is cut to the minute, so two records of one reply can share a key; "UPDATE OR INSERT"
/// would then leave only the second. This finds such a record before any of its rows is
/// written.
class WrittenKeys {
  public:
    /// Another record of this download whose row the record would overwrite.
    struct Conflict {
        std::string where;  ///< the other record ("zeiten[3]")
        DaySpan piece;      ///< the record's day piece that meets the other's row
    };

    /// The first of `pieces` whose key holds a row that another record of this download wrote
    /// with other values; nullopt when there is none. A row written with the same values (a
    /// record delivered twice in identical form) is no conflict.
    std::optional<Conflict> Find(const TimeRecord& r, const std::vector<DaySpan>& pieces,
                                 bool marked) const;
    /// Whether every row of `r` is written already with the same values: a record delivered
    /// twice in identical form, which is stored and counted once.
    bool Holds(const TimeRecord& r, const std::vector<DaySpan>& pieces, bool marked) const;
    /// Whether the key of any of `pieces` holds a row already, whatever it holds.
    bool Meets(const TimeRecord& r, const std::vector<DaySpan>& pieces) const;
    /// Remembers the rows of `r` as written (`marked`: written with the mark "ZEIT(5)").
    void Remember(const TimeRecord& r, const std::vector<DaySpan>& pieces, bool marked);

  private:
    struct Row {
        std::uint64_t values = 0;
        std::uint32_t record = 0;  ///< index of the record in "zeiten"
    };
    // Fingerprints instead of the keys and values themselves: a large download holds tens of
    // thousands of rows here.
    static std::uint64_t Key(const TimeRecord& r, const DaySpan& piece);
    static std::uint64_t Values(const TimeRecord& r, const DaySpan& piece, bool marked);

    std::unordered_map<std::uint64_t, Row> rows_;
};

}  // namespace zs
