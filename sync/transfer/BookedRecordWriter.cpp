#include "sync/transfer/BookedRecordWriter.h"

#include <string>
#include <vector>

#include "booking/dmZeiterfa.h"
#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbTable.h"

namespace zs {
namespace {

// Room for the segments of a span cut at every overtime boundary of a shift and the extra
// travel-allowance row; a booking with more rows is written row by row.
constexpr std::size_t kSlots = 8;

// Slot i's parameters are the columns with i appended and a flag U<i> that says whether the slot
// holds a row; the raw record's key columns are K0, K1, ... Inside the block the parameters are
// its variables, which a statement there names with a colon: before a quoted name, the colon is
// left to the database instead of marking a parameter of the query.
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
            values += (values.empty() ? ":\"" : ", :\"") + spalte + n + "\"";
        }
        body += "  IF (U" + n + " = 1) THEN\r\n    INSERT INTO ZEITERFA (" + columns +
                ")\r\n    VALUES (" + values + ");\r\n";
    }
    std::string where;
    for (std::size_t k = 0; k < keyColumns.size(); ++k) {
        const std::string n = std::to_string(k);
        add("K" + n + " TYPE OF COLUMN ZEITDAT." + fb::QuotedName(keyColumns[k]) + " = :K" + n);
        where +=
            (where.empty() ? "" : " AND ") + fb::QuotedName(keyColumns[k]) + " = :\"K" + n + "\"";
    }
    return "EXECUTE BLOCK (\r\n" + params + ")\r\nAS\r\nBEGIN\r\n" + body +
           "  DELETE FROM ZEITDAT WHERE " + where + ";\r\nEND";
}

// The statement's commit is that of the connection as the statement completes, or of the
// caller's unit of work.
struct Execution {
    fb::Query& statement;
    void commit() { statement.execute(); }
};

}  // namespace

BookedRecordWriter::BookedRecordWriter(fb::Connection& connection, fb::Table& zeitDat)
    : connection_(connection), zeitDat_(zeitDat) {}

bool BookedRecordWriter::Fits(std::size_t rows) {
    return rows <= kSlots;
}

fb::Query& BookedRecordWriter::Statement() {
    if (!statement_)
        statement_.emplace(connection_, StatementText(zeitDat_.primaryKey()),
                           fb::QueryOptions{.emptyStringAsNull = true});
    return *statement_;
}

void BookedRecordWriter::Write(const TZeiterfassung& zeiterfassung, RunCounts& counts,
                               const RunCounts& delta) {
    fb::Query& q = Statement();
    const auto& rows = zeiterfassung.Gesammelt();
    const auto& spalten = TZeiterfassung::Spalten();
    const fb::DataSet& tagesliste = zeiterfassung.Tagesliste();
    for (std::size_t i = 0; i < kSlots; ++i) {
        const std::string n = std::to_string(i);
        q.setInteger("U" + n, i < rows.size() ? 1 : 0);
        for (const auto& spalte : spalten) {
            if (i < rows.size())
                q.setValue(spalte + n, rows[i][tagesliste.columnIndex(spalte)]);
            else
                q.setNull(spalte + n);
        }
    }
    const auto& key = zeitDat_.primaryKey();
    for (std::size_t k = 0; k < key.size(); ++k)
        q.setValue("K" + std::to_string(k), zeitDat_.field(key[k]).value());
    Execution execution{q};
    CommitCounted(execution, counts, delta);
}

}  // namespace zs
