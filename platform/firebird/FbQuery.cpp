/*
 * Runs SQL statements with named parameters against a Connection, and builds statement texts:
 * joined lines, quoted names and inline text columns. Query::Impl keeps the text, its translation
 * to positional placeholders and one Value per distinct name. prepare creates the Firebird
 * statement lazily and enters the Impl in the connection's statement set. As a StatementOwner, the
 * Impl provides releaseStatement and endOfWork to end the statement or its cursor. open and
 * execute both close any cursor, prepare and bind the parameters in placeholder order. They then
 * either open a cursor and fetch the first row, or run once; the decoded row lives in Impl::row,
 * where Fields point.
 */
#include "platform/firebird/FbQuery.h"

#include <ibase.h>

#include <algorithm>

#include "platform/firebird/FbConnection.h"
#include "platform/firebird/detail/FbInternal.h"
#include "platform/firebird/detail/FbMessages.h"
#include "platform/firebird/detail/FbStats.h"
#include "platform/firebird/detail/FbTrace.h"
#include "platform/run/Errors.h"
#include "platform/text/TextCodec.h"

namespace zs::fb {
namespace {

using detail::Ref;

}  // namespace

// {"select a", "from t"} gives "select a\r\nfrom t". No separator follows the last line.
std::string SqlLines(std::initializer_list<std::string_view> lines) {
    std::string text;
    bool first = true;
    for (const auto line : lines) {
        if (!first)
            text += "\r\n";
        text += line;
        first = false;
    }
    return text;
}

// Each double quote inside the name is doubled, so a"b becomes "a""b".
std::string QuotedName(std::string_view identifier) {
    std::string q = "\"";
    for (char c : identifier) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + "\"";
}

std::string BlockVariable(std::string_view name) {
    return ":" + QuotedName(name);
}

// With column C, alias L and the length 1000, this gives IIF(CHAR_LENGTH(C) <= 1000, CAST(C AS
// VARCHAR(1000)), NULL) AS C, IIF(CHAR_LENGTH(C) > 1000, C, NULL) AS L.
std::string InlineTextColumns(std::string_view column, std::string_view longAlias) {
    const std::string c(column);
    const std::string n = std::to_string(kInlineTextLength);
    return "IIF(CHAR_LENGTH(" + c + ") <= " + n + ", CAST(" + c + " AS VARCHAR(" + n +
           ")), NULL) AS " + c + ", IIF(CHAR_LENGTH(" + c + ") > " + n + ", " + c + ", NULL) AS " +
           std::string(longAlias);
}

struct Query::Impl final : detail::StatementOwner {
    Impl(Connection& c, std::string text, QueryOptions o) : connection(c), options(o) {
        setSql(std::move(text));
    }

    // The statement is freed while the connection is still reachable. The Impl then removes itself
    // from the set that prepare entered it in.
    ~Impl() {
        releaseStatement();
        connection.impl().statements.erase(this);
    }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    Connection& connection;
    QueryOptions options;
    std::string sql;
    std::string table;
    // For ":A, :B, :A", names holds A and B and positions holds 0, 1, 0, one index into names per
    // placeholder. params has one Value per name.
    detail::TranslatedSql translated;
    // The statement is prepared from this Latin-1 form of the translated text, not from sql.
    std::string latin1Text;
    std::vector<Value> params;

    Ref<Firebird::IStatement> statement;
    unsigned statementType = 0;
    Ref<Firebird::IMessageMetadata> inputMeta;
    Ref<Firebird::IMessageMetadata> outputMeta;
    std::vector<unsigned> declaredTypes;

    detail::Messages messages;

    Ref<Firebird::IResultSet> cursor;
    /// The cursor was opened in a unit of work, and ends with it.
    bool cursorInWork = false;
    /// Names the prepared statement in the trace (detail/FbTrace.h); 0 when not tracing.
    std::uint32_t traceId = 0;
    // active means a cursor was opened or a RETURNING row was read. atEof starts true so eof holds
    // before any open.
    bool active = false;
    bool atEof = true;
    std::vector<Value> row;

    Connection::Impl& conn() const { return connection.impl(); }
    detail::Status* st() const { return conn().st(); }

    // The old statement belongs to the old text, so it is released first. Every parameter goes
    // back to NULL, one per distinct name.
    void setSql(std::string text) {
        releaseStatement();
        sql = std::move(text);
        table = detail::StatementTable(sql);
        translated = detail::TranslateParameters(sql);
        latin1Text = Utf8ToLatin1(translated.text);
        params.assign(translated.names.size(), Value());
    }

    // The cursor is dropped before its statement is freed. A successful free releases the
    // interface itself, so the reference just lets go of the pointer; when free throws, reset
    // releases it the ordinary way instead.
    void releaseStatement() noexcept override {
        dropCursor();
        detail::OwnedStatus status;
        if (statement) {
            detail::Trace::free(traceId);
            try {
                statement->free(status.get());
                (void)statement.release();  // freeing releases the interface
            } catch (...) {
                statement.reset();
            }
        }
        inputMeta.reset();
        outputMeta.reset();
        messages.reset();
        active = false;
        atEof = true;
    }

    // Names are stored upper-cased, so the lookup ignores case: "cust" finds CUST.
    std::size_t paramIndex(std::string_view name) const {
        const auto& names = translated.names;
        const auto found = std::find(names.begin(), names.end(), AsciiUpperCase(name));
        if (found == names.end())
            throw EDatabaseError("Parameter " + std::string(name) + " nicht gefunden" +
                                 tableSuffix());
        return static_cast<std::size_t>(found - names.begin());
    }

    std::string tableSuffix() const { return TableSuffix(table); }

    // A held statement is reused with new parameter values, so each text is prepared at most once.
    // Any failure here, including a parameter count that differs from the placeholders found in
    // the text, releases everything so the next call starts afresh.
    void prepare() {
        if (statement)
            return;
        auto& c = conn();
        c.requireConnected(table);
        auto* s = st();
        try {
            statement.reset(c.attachment->prepare(s, c.current(), 0, latin1Text.c_str(), 3,
                                                  Firebird::IStatement::PREPARE_PREFETCH_METADATA));
            c.statements.insert(this);
            traceId = detail::Trace::newId();
            detail::Trace::prepare(c.traceId, traceId, latin1Text);
            statementType = statement->getType(s);
            inputMeta.reset(statement->getInputMetadata(s));
            outputMeta.reset(statement->getOutputMetadata(s));
            const unsigned inputs = inputMeta->getCount(s);
            if (inputs != translated.positions.size())
                throw EDatabaseError("Die Anweisung hat " + std::to_string(inputs) +
                                     " Parameter, ihr Text nennt " +
                                     std::to_string(translated.positions.size()) + tableSuffix());
            declaredTypes.resize(inputs);
            for (unsigned i = 0; i < inputs; ++i)
                declaredTypes[i] = inputMeta->getType(s, i);
            describeColumns();
        } catch (...) {
            releaseStatement();
            throw;
        }
    }

    void describeColumns() {
        messages.describe(conn(), outputMeta.get(), options.booleanDomains);
        row.assign(messages.columns().size(), Value());
    }

    // Returns a copy, so under emptyStringAsNull the stored parameter keeps its empty text while
    // the bound value becomes NULL.
    Value effective(std::size_t position) const {
        const Value& v = params[translated.positions[position]];
        if (options.emptyStringAsNull) {
            if (const auto* text = std::get_if<std::string>(&v.storage()); text && text->empty())
                return Value();
        }
        return v;
    }

    // Every run of the statement binds first, so this is where runs are counted.
    void bind() {
        Stats::Statement();
        // One value per placeholder, in text order. A name used twice is bound twice from the same
        // params entry.
        std::vector<Value> values(translated.positions.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = effective(i);
        messages.bind(conn(), inputMeta.get(), declaredTypes, values, traceId, table);
    }

    // The cursor is empty once endOfWork dropped it, hence the error. On the first fetch of an
    // empty result the row becomes all NULL. A later fetch past the last row leaves the last row's
    // values in place.
    void fetch(bool first) {
        if (!cursor)
            throw EDatabaseError(
                "Die Arbeitseinheit, in der die Abfrage geöffnet wurde, ist beendet" +
                tableSuffix());
        detail::Trace::fetch(traceId);
        const int result = cursor->fetchNext(st(), messages.output());
        if (result == Firebird::IStatus::RESULT_OK) {
            messages.decode(conn(), row);
            atEof = false;
        } else {
            atEof = true;
            if (first)
                row.assign(row.size(), Value());
        }
    }

    // The row read last stays readable; only a further fetch needs the cursor.
    void endOfWork() noexcept override {
        // cursorInWork was set at opening from whether a unit of work was running. A cursor opened
        // outside one stays open here.
        if (cursorInWork)
            dropCursor();
    }

    void dropCursor() noexcept {
        if (cursor) {
            detail::Trace::close(traceId);
            detail::OwnedStatus status;
            try {
                cursor->close(status.get());
                (void)cursor.release();  // closing releases the interface
            } catch (...) {
                cursor.reset();
            }
        }
    }

    void closeCursor() noexcept {
        dropCursor();
        active = false;
    }

    bool returnsRows() const {
        return statementType == isc_info_sql_stmt_select ||
               statementType == isc_info_sql_stmt_select_for_upd;
    }

    // A statement with no output columns cannot be opened, and this is known only after prepare.
    // The final fetch(true) stands the query on the first row or at eof.
    void open() {
        closeCursor();
        prepare();
        if (messages.columns().size() == 0)
            throw EDatabaseError("Die Anweisung liefert keine Zeilen" + tableSuffix());
        bind();
        auto& c = conn();
        detail::Trace::open(traceId, messages.input());
        cursorInWork = c.work != nullptr;
        cursor.reset(statement->openCursor(st(), c.current(), messages.inputMetadata(),
                                           messages.input().data(), outputMeta.get(), 0));
        active = true;
        fetch(true);
    }

    // A selection opens and closes its cursor within this call, so active ends false. Any other
    // statement runs once, and gets output buffers only when it has result columns.
    void execute() {
        closeCursor();
        prepare();
        bind();
        auto& c = conn();
        auto* s = st();
        if (returnsRows()) {
            // A selection run for its side effect (a row lock) still has to fetch the row.
            detail::Trace::open(traceId, messages.input());
            cursorInWork = c.work != nullptr;
            cursor.reset(statement->openCursor(s, c.current(), messages.inputMetadata(),
                                               messages.input().data(), outputMeta.get(), 0));
            fetch(true);
            closeCursor();
        } else {
            detail::Trace::execute(traceId, messages.input());
            const bool returnsNothing = messages.columns().size() == 0;
            statement->execute(s, c.current(), messages.inputMetadata(), messages.input().data(),
                               returnsNothing ? nullptr : outputMeta.get(),
                               returnsNothing ? nullptr : messages.output());
            // A statement with a RETURNING clause gives its one row here; it stays readable
            // through the fields until the next execution.
            if (!returnsNothing) {
                messages.decode(conn(), row);
                active = true;
                atEof = false;
            }
        }
    }

    void requireActive() const {
        if (!active)
            throw EDatabaseError("Die Abfrage ist nicht geöffnet" + tableSuffix());
    }

    // Returns whatever f returns. A Firebird error is handed to RethrowWithTable with the
    // statement's table; other exceptions pass unchanged.
    template <class F>
    auto guarded(F&& f) {
        try {
            return f();
        } catch (const EFirebirdError&) {
            detail::RethrowWithTable(table);
        }
    }
};

Query::Query(Connection& connection, std::string sql, QueryOptions options)
    : impl_(std::make_unique<Impl>(connection, std::move(sql), options)) {}

Query::~Query() = default;
Query::Query(Query&&) noexcept = default;
Query& Query::operator=(Query&&) noexcept = default;

void Query::setSql(std::string sql) {
    impl_->setSql(std::move(sql));
}

const std::string& Query::sql() const {
    return impl_->sql;
}

void Query::setString(std::string_view param, std::string_view utf8) {
    impl_->params[impl_->paramIndex(param)] = Value::text(std::string(utf8));
}
void Query::setInteger(std::string_view param, std::int64_t value) {
    impl_->params[impl_->paramIndex(param)] = Value::integer(value);
}
void Query::setFloat(std::string_view param, double value) {
    impl_->params[impl_->paramIndex(param)] = Value::floating(value);
}
void Query::setDateTime(std::string_view param, double days) {
    impl_->params[impl_->paramIndex(param)] = Value::dateTime(days);
}
void Query::setNull(std::string_view param) {
    impl_->params[impl_->paramIndex(param)] = Value::null();
}
void Query::setValue(std::string_view param, const Value& value) {
    impl_->params[impl_->paramIndex(param)] = value;
}

const std::vector<std::string>& Query::paramNames() const {
    return impl_->translated.names;
}

std::size_t Query::paramIndex(std::string_view param) const {
    return impl_->paramIndex(param);
}

// Unlike the named setters, this checks the position with at, so a wrong index throws
// std::out_of_range.
void Query::setValue(std::size_t param, const Value& value) {
    impl_->params.at(param) = value;
}

void Query::open() {
    impl_->guarded([this] { impl_->open(); });
}

void Query::refresh() {
    open();
}

void Query::close() noexcept {
    impl_->closeCursor();
}

bool Query::active() const {
    return impl_->active;
}

bool Query::eof() const {
    return impl_->atEof;
}

// At eof this does nothing, so a loop may call it freely; a closed query throws instead.
void Query::next() {
    impl_->requireActive();
    if (impl_->atEof)
        return;
    impl_->guarded([this] { impl_->fetch(false); });
}

void Query::execute() {
    impl_->guarded([this] { impl_->execute(); });
}

std::size_t Query::fieldCount() const {
    return impl_->messages.columns().size();
}

Field Query::field(std::string_view name) const {
    impl_->requireActive();
    return field(impl_->messages.columns().index(name, impl_->table));
}

// The Field points into row and the column list and has no writable Value. It is read-only and
// shows whatever the next fetch writes there.
Field Query::field(std::size_t index) const {
    impl_->requireActive();
    const auto& columns = impl_->messages.columns();
    if (index >= columns.size())
        throw EDatabaseError("Feldindex " + std::to_string(index) + " außerhalb des Bereichs" +
                             impl_->tableSuffix());
    return Field(&impl_->row[index], &columns.name(index), columns.boolean(index));
}

const Columns& Query::columns() const {
    return impl_->messages.columns();
}

const std::vector<Value>& Query::currentRow() const {
    return impl_->row;
}

const std::string& Query::tableName() const {
    return impl_->table;
}

}  // namespace zs::fb
