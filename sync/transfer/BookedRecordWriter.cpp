#include "sync/transfer/BookedRecordWriter.h"

#include <string>
#include <vector>

#include "booking/QueryCloser.h"
#include "booking/dmZeiterfa.h"
#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbTable.h"

namespace zs {
namespace {

// Room for the segments of a span cut at every overtime boundary of a shift and the extra
// travel-allowance row; a booking with more rows is written row by row.
constexpr std::size_t kSlots = 8;

// The block's answer: how many rows its deletion deleted.
constexpr const char* kGeloescht = "GELOESCHT";

// Slot i's parameters are the columns with i appended and a flag U<i> that says whether the slot
// holds a row; the raw record's key columns are K0, K1, ... Inside the block the parameters are
// its variables (fb::BlockVariable).
//
// The raw row is deleted first and the rows booked only when that deleted exactly it: a key that
// no row holds any more (another user deleted the row or changed its key since it was read)
// leaves the block without a trace, and its answer says so. The block answers with a row, which
// it hands out when all its work is done.
std::string StatementText(const std::vector<std::string>& keyColumns) {
    const auto& spalten = TZeiterfassung::Spalten();
    std::string params;
    std::string body;
    const auto add = [&params](const std::string& declaration) {
        params += (params.empty() ? "  " : ",\r\n  ") + declaration;
    };
    for (std::size_t i = 0; i < kSlots; ++i) {
        const std::string n = std::to_string(i);
        add("U" + n + " SMALLINT = :U" + n);
        std::string columns;
        std::string values;
        for (const auto& spalte : spalten) {
            add(spalte + n + " TYPE OF COLUMN ZEITERFA." + spalte + " = :" + spalte + n);
            columns += (columns.empty() ? "" : ", ") + spalte;
            values += (values.empty() ? "" : ", ") + fb::BlockVariable(spalte + n);
        }
        body += "  IF (U" + n + " = 1) THEN\r\n    INSERT INTO ZEITERFA (" + columns +
                ")\r\n    VALUES (" + values + ");\r\n";
    }
    std::string where;
    for (std::size_t k = 0; k < keyColumns.size(); ++k) {
        const std::string n = std::to_string(k);
        add("K" + n + " TYPE OF COLUMN ZEITDAT." + fb::QuotedName(keyColumns[k]) + " = :K" + n);
        where += (where.empty() ? "" : " AND ") + fb::QuotedName(keyColumns[k]) + " = " +
                 fb::BlockVariable("K" + n);
    }
    const std::string geloescht = kGeloescht;
    return "EXECUTE BLOCK (\r\n" + params + ")\r\nRETURNS (" + geloescht +
           " INTEGER)\r\nAS\r\nBEGIN\r\n  DELETE FROM ZEITDAT WHERE " + where + ";\r\n  " +
           geloescht + " = ROW_COUNT;\r\n  IF (" + geloescht + " = 1) THEN\r\n  BEGIN\r\n" + body +
           "  END\r\n  SUSPEND;\r\nEND";
}

// The statement's commit is that of the connection as the statement completes, or of the
// caller's unit of work.
struct Execution {
    fb::Query& statement;
    bool deleted = false;
    void commit() {
        const QueryCloser closer(statement);
        statement.open();
        deleted = statement.field(kGeloescht).asInteger() == 1;
    }
};

}  // namespace

BookedRecordWriter::BookedRecordWriter(fb::Connection& connection, fb::Table& zeitDat)
    : connection_(connection), zeitDat_(zeitDat) {}

bool BookedRecordWriter::Fits(std::size_t rows) {
    return rows <= kSlots;
}

fb::Query& BookedRecordWriter::Statement() {
    if (statement_)
        return *statement_;
    const auto& key = zeitDat_.primaryKey();
    // The key is bound as the raw row holds it, an empty text as that; the booked rows come as
    // the day list stores them, with NULL for an empty text.
    fb::Query& q = statement_.emplace(connection_, StatementText(key));
    const auto& spalten = TZeiterfassung::Spalten();
    for (std::size_t i = 0; i < kSlots; ++i) {
        const std::string n = std::to_string(i);
        params_.used.push_back(q.paramIndex("U" + n));
        auto& columns = params_.columns.emplace_back();
        for (const auto& spalte : spalten)
            columns.push_back(q.paramIndex(spalte + n));
    }
    for (std::size_t k = 0; k < key.size(); ++k)
        params_.key.push_back(q.paramIndex("K" + std::to_string(k)));
    return q;
}

bool BookedRecordWriter::Write(const TZeiterfassung& zeiterfassung, RunCounts& counts,
                               const RunCounts& delta) {
    fb::Query& q = Statement();
    const auto& rows = zeiterfassung.Gesammelt();
    const auto& spalten = TZeiterfassung::Spalten();
    std::vector<std::size_t> inRow;
    for (const auto& spalte : spalten)
        inRow.push_back(zeiterfassung.Tagesliste().columnIndex(spalte));
    const fb::Value null;
    for (std::size_t i = 0; i < kSlots; ++i) {
        const bool used = i < rows.size();
        q.setValue(params_.used[i], fb::Value::integer(used ? 1 : 0));
        for (std::size_t c = 0; c < spalten.size(); ++c)
            q.setValue(params_.columns[i][c], used ? rows[i][inRow[c]] : null);
    }
    const auto& key = zeitDat_.primaryKey();
    for (std::size_t k = 0; k < key.size(); ++k)
        q.setValue(params_.key[k], zeitDat_.field(key[k]).value());
    Execution execution{q};
    CommitCounted(execution, counts, delta);
    if (!execution.deleted)
        counts -= delta;
    return execution.deleted;
}

}  // namespace zs
