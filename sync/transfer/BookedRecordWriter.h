#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/firebird/FbQuery.h"
#include "sync/RunCounts.h"

namespace zs {

namespace fb {
class Connection;
class Table;
}  // namespace fb

class TZeiterfassung;

/// Writes a booked raw record in one statement: the deletion of the record's ZEITDAT row and the
/// ZEITERFA rows that the booking module collected (TZeiterfassung::Sammeln), which are written
/// only when the deletion deleted exactly that row. Outside a unit of work the connection
/// commits the statement as it completes, so the record costs one round trip to the database
/// and is booked and gone as a whole or not at all, also when the program is killed; inside
/// one, the statement is part of it. The statement has room for a fixed number of rows and is
/// prepared once.
class BookedRecordWriter {
  public:
    /// `zeitDat` walks the raw records; its current row is the one deleted.
    BookedRecordWriter(fb::Connection& connection, fb::Table& zeitDat);

    /// Whether `rows` booked rows fit into the statement.
    static bool Fits(std::size_t rows);
    /// Deletes the current raw record and writes the rows `zeiterfassung` collected, with
    /// `delta` counted into `counts` for as long as the statement is under way and kept when it
    /// succeeds. False when no row had the record's key any more: then nothing is written and
    /// nothing counted. Throws what the database raises; then nothing of the record is written.
    bool Write(const TZeiterfassung& zeiterfassung, RunCounts& counts, const RunCounts& delta);

  private:
    fb::Query& Statement();

    /// The statement's parameters by position, looked up once: per slot its flag and then one
    /// per column (in the order of TZeiterfassung::Spalten), then the key's.
    struct Parameters {
        std::vector<std::size_t> used;
        std::vector<std::vector<std::size_t>> columns;
        std::vector<std::size_t> key;
    };

    fb::Connection& connection_;
    fb::Table& zeitDat_;
    /// Made at the first record: it names the raw table's key, which the catalogue tells.
    std::optional<fb::Query> statement_;
    Parameters params_;
};

}  // namespace zs
