#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/firebird/FbField.h"
#include "platform/firebird/detail/FbColumns.h"

namespace zs::fb {

class Connection;

/// Joins the lines of a multi-line statement text with CR LF.
std::string SqlLines(std::initializer_list<std::string_view> lines);

/// Options a component sets on its statements.
struct QueryOptions {
    /// An empty text bound to a parameter (or assigned to a column of a data set) is stored as
    /// NULL.
    bool emptyStringAsNull = false;
    /// Integer columns whose domain name contains BOOLEAN read as Booleans.
    bool booleanDomains = false;
};

/// An identifier in double quotes, as the catalogue spells it (any case, any character).
std::string QuotedName(std::string_view identifier);

/// A variable of an EXECUTE BLOCK as a statement inside the block names it: `:"NAME"`. A colon
/// before a plain name marks a parameter of the query; before a quoted name it is left to the
/// database, which reads the same variable. `name` is written in upper case, as declared.
std::string BlockVariable(std::string_view name);

/// Text blobs of up to this many characters are read as text in the row itself by the
/// selections that ask for it (`InlineTextColumns`): a blob read costs two network round trips
/// per row and value, a text in the row none.
inline constexpr unsigned kInlineTextLength = 1000;

/// The two select-list items that read the text blob column `column`: the text as column
/// `column` when it is at most kInlineTextLength characters long, and the blob as column
/// `longAlias` when it is longer (each NULL otherwise, both for a NULL blob). The reader takes the
/// second when it is not NULL. `column` is used as written (quote it where it needs quotes).
std::string InlineTextColumns(std::string_view column, std::string_view longAlias);

/// A statement with named parameters (`:NAME`, case-insensitive; a name used twice binds
/// every place it stands; literals and comments are left alone). Prepared once on first use
/// and kept across re-executions with new parameters until the connection disconnects or
/// the text changes. Rows are walked one at a time from an open cursor.
class Query {
  public:
    Query(Connection& connection, std::string sql = {}, QueryOptions options = {});
    ~Query();
    Query(Query&&) noexcept;
    Query& operator=(Query&&) noexcept;
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    /// Replaces the statement text (closing and unpreparing); parameters are cleared.
    void setSql(std::string sql);
    const std::string& sql() const;

    void setString(std::string_view param, std::string_view utf8);
    void setInteger(std::string_view param, std::int64_t value);
    void setFloat(std::string_view param, double value);
    void setDateTime(std::string_view param, double days);
    void setNull(std::string_view param);
    void setValue(std::string_view param, const Value& value);
    /// Distinct parameter names of the text, upper-cased, in order of first use.
    const std::vector<std::string>& paramNames() const;
    /// The position of a parameter in `paramNames()`; EDatabaseError for a name the text lacks.
    std::size_t paramIndex(std::string_view param) const;
    /// Sets the parameter at a position found by `paramIndex`: a statement with many parameters,
    /// run often, looks their names up once.
    void setValue(std::size_t param, const Value& value);

    /// Executes the statement and stands on the first row (or at eof when there is none).
    void open();
    /// Closes the cursor and opens it again with the current parameters.
    void refresh();
    void close() noexcept;
    bool active() const;
    bool eof() const;
    void next();

    /// Executes a statement that returns no rows (INSERT, UPDATE, DELETE, ...); the row of a
    /// RETURNING clause is then the current row.
    void execute();

    std::size_t fieldCount() const;
    Field field(std::string_view name) const;  ///< throws EDatabaseError for an unknown name
    Field field(std::size_t index) const;
    /// The result's columns, known once the statement was prepared.
    const Columns& columns() const;
    /// The values of the current row (all NULL when the selection found no row).
    const std::vector<Value>& currentRow() const;
    /// The table the statement works on, upper-cased, as named in error messages.
    const std::string& tableName() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zs::fb
