#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/firebird/FbQuery.h"

namespace zs::fb {

/// The statements of an updatable data set. In insert, delete, refresh and lock texts
/// a parameter `:COL` takes the current row's value of column COL and `:Old_COL` the value the
/// row had when it was read.
struct DataSetSql {
    std::string select;
    std::string insert;
    std::string remove;
    std::string refresh;  ///< re-reads one row after it was stored
    std::string lock;     ///< locks one row before it is deleted
};

/// A selection held in memory on which rows are appended and stored, discarded and deleted
/// through the data set's own statements (the day list of booked entries). Every store and
/// delete is committed by the connection as it completes, or with the connection's
/// fb::Transaction while one is active; rows of a unit of work that was rolled back stay in
/// the selection until it is read again.
class DataSet {
  public:
    DataSet(Connection& connection, DataSetSql sql, QueryOptions options = {});
    ~DataSet();
    DataSet(DataSet&&) noexcept;
    DataSet& operator=(DataSet&&) noexcept;

    /// Parameters of the selection.
    void setString(std::string_view param, std::string_view utf8);
    void setDateTime(std::string_view param, double days);
    void setValue(std::string_view param, const Value& value);

    /// Runs the selection and stands on the first row.
    void open();
    /// Runs the selection again with the current parameters.
    void refresh();
    void close() noexcept;
    bool active() const;

    std::size_t recordCount() const;
    void first();
    void next();
    bool eof() const;

    /// Moves to the first row whose columns equal the given values; false leaves the position.
    bool locate(std::initializer_list<std::pair<std::string_view, Value>> keys);

    /// Starts a new row with every column NULL; it becomes the current row.
    void append();
    /// Stores the appended row (insert statement, then refresh statement) and keeps it in the
    /// selection. On an error the row stays appended; the caller cancels it.
    void post();
    /// While on, `post()` keeps an appended row in the selection as if stored, without running
    /// the insert statement: the caller writes the collected rows (`collected()`) itself,
    /// together with other work in one statement. Running the selection again, or turning the
    /// collecting on or off, forgets what was collected and discards a row appended but not
    /// posted (never throws, so that a guard can end the collecting as an error passes);
    /// deleting a row is refused meanwhile.
    void collectInserts(bool on) noexcept;
    /// The rows stored while collecting, in their order, each with the values of the selection's
    /// columns (an empty text already NULL where the options ask for it).
    const std::vector<std::vector<Value>>& collected() const;
    /// The position of a column of the selection, as the values of `collected()` are ordered.
    std::size_t columnIndex(std::string_view name) const;

    /// Discards an appended row that was not stored.
    void cancel() noexcept;
    bool inserting() const;
    /// Deletes the current row (lock statement, then delete statement) and drops it from the
    /// selection; the next row becomes current.
    void remove();

    Field field(std::string_view name) const;  ///< writable while inserting

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zs::fb
