/*
 * Runs one SQL statement through the Firebird object interface. Named parameters in the text
 * become positional placeholders, and the text is sent as Latin-1. The statement is prepared
 * lazily on the first open or execute, and registers itself with the connection, which can end its
 * cursor or release it. Before each run, the current parameter values are written into an input
 * message whose layout follows their kinds, rebuilt only when that layout no longer fits. Fetched
 * rows are decoded from the output message into Values that Field objects read. The usual order is
 * setSql, then setters, then open or execute, then eof, next and field.
 */
#include "platform/FbQuery.h"

#include <ibase.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Errors.h"
#include "platform/FbConnection.h"
#include "platform/FbInternal.h"
#include "platform/FbStats.h"
#include "platform/FbTrace.h"
#include "platform/TextCodec.h"

namespace zs::fb {
namespace {

using detail::Ref;

constexpr unsigned kCharSetLatin1 = 21;
constexpr unsigned kBlobSubTypeText = 1;
// The size of each blob segment written, and of the stack buffer used when reading one.
constexpr unsigned kBlobChunk = 32'000;

// Message buffers have no alignment guarantee, so values are copied byte by byte instead of being
// read through cast pointers.
template <class T>
T Load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void Store(unsigned char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

bool IsIntegerType(unsigned type) {
    return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64;
}

// How one parameter travels to Firebird; Firebird converts it to the parameter's own type.
enum class Wire { Declared, Text, Integer, Double, Timestamp, Boolean, Blob };

// One input parameter's layout: how it is sent, plus the text capacity for the Text kind. A list
// of these decides whether the bound message can be reused.
struct Slot {
    Wire wire = Wire::Declared;
    unsigned length = 0;
    bool operator==(const Slot&) const = default;
};

// Describes one output column as the prepared statement reports it. The offsets locate its data
// and its null indicator inside outBuffer.
struct Column {
    std::string name;
    unsigned type = 0;
    unsigned subType = 0;
    unsigned length = 0;
    int scale = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    bool boolean = false;
};

}  // namespace

// Joins the lines with CRLF between them and none after the last. An empty list gives an empty
// string.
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

struct Query::Impl final : detail::StatementOwner {
    Impl(Connection& c, std::string text, QueryOptions o) : connection(c), options(o) {
        setSql(std::move(text));
    }

    ~Impl() {
        releaseStatement();
        // The connection keeps a set of live statements, and this removal keeps it from pointing
        // at freed memory.
        connection.impl().statements.erase(this);
    }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    Connection& connection;
    QueryOptions options;
    std::string sql;
    std::string table;
    detail::TranslatedSql translated;
    std::string latin1Text;
    // Holds one value per distinct parameter name. translated.positions maps each placeholder in
    // the text to one of these, so for ":A ... :B ... :A" the names are [A, B], the positions are
    // [0, 1, 0], and both A placeholders send the same value.
    std::vector<Value> params;

    Ref<Firebird::IStatement> statement;
    unsigned statementType = 0;
    Ref<Firebird::IMessageMetadata> inputMeta;
    Ref<Firebird::IMessageMetadata> outputMeta;
    std::vector<unsigned> declaredTypes;

    Ref<Firebird::IMessageMetadata> boundMeta;
    std::vector<Slot> boundSlots;
    std::vector<unsigned char> inBuffer;

    std::vector<Column> columns;
    Columns columnList;
    std::vector<unsigned char> outBuffer;

    Ref<Firebird::IResultSet> cursor;
    /// The cursor was opened in a unit of work, and ends with it.
    bool cursorInWork = false;
    /// Names the prepared statement in the trace (platform/FbTrace.h); 0 when not tracing.
    std::uint32_t traceId = 0;
    bool active = false;
    bool atEof = true;
    std::vector<Value> row;

    Connection::Impl& conn() const { return connection.impl(); }
    detail::Status* st() const { return conn().st(); }

    void setSql(std::string text) {
        // Changing the text discards the prepared statement and its metadata, so the next run
        // prepares again. It also resets every parameter to null.
        releaseStatement();
        sql = std::move(text);
        table = detail::StatementTable(sql);
        translated = detail::TranslateParameters(sql);
        latin1Text = Utf8ToLatin1(translated.text);
        params.assign(translated.names.size(), Value());
    }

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
        boundMeta.reset();
        boundSlots.clear();
        active = false;
        atEof = true;
    }

    std::size_t paramIndex(std::string_view name) const {
        const auto& names = translated.names;
        // Names are compared in uppercase, so parameter names ignore case.
        const auto found = std::find(names.begin(), names.end(), AsciiUpperCase(name));
        if (found == names.end())
            throw EDatabaseError("Parameter " + std::string(name) + " not found" + tableSuffix());
        return static_cast<std::size_t>(found - names.begin());
    }

    std::string tableSuffix() const { return TableSuffix(table); }

    void prepare() {
        // Preparing happens once per text. Later calls reuse the statement until setSql or the
        // connection releases it.
        if (statement)
            return;
        auto& c = conn();
        c.requireConnected(table);
        auto* s = st();
        try {
            // A length of 0 tells Firebird the text ends at its terminator.
            statement.reset(c.attachment->prepare(s, c.current(), 0, latin1Text.c_str(), 3,
                                                  Firebird::IStatement::PREPARE_PREFETCH_METADATA));
            c.statements.insert(this);
            traceId = detail::Trace::newId();
            detail::Trace::prepare(c.traceId, traceId, latin1Text);
            statementType = statement->getType(s);
            inputMeta.reset(statement->getInputMetadata(s));
            outputMeta.reset(statement->getOutputMetadata(s));
            const unsigned inputs = inputMeta->getCount(s);
            // The server's parameter count must match the placeholders found in the text, or
            // values would bind to the wrong positions.
            if (inputs != translated.positions.size())
                throw EDatabaseError("The statement has " + std::to_string(inputs) +
                                     " parameters, its text names " +
                                     std::to_string(translated.positions.size()) + tableSuffix());
            declaredTypes.resize(inputs);
            for (unsigned i = 0; i < inputs; ++i)
                declaredTypes[i] = inputMeta->getType(s, i);
            describeColumns();
        } catch (...) {
            // Any failure leaves nothing half prepared, so a later call starts over.
            releaseStatement();
            throw;
        }
    }

    void describeColumns() {
        auto* s = st();
        const unsigned count = outputMeta->getCount(s);
        columns.assign(count, Column{});
        columnList.clear();
        for (unsigned i = 0; i < count; ++i) {
            auto& col = columns[i];
            col.name = outputMeta->getAlias(s, i);
            col.type = outputMeta->getType(s, i);
            col.subType = static_cast<unsigned>(outputMeta->getSubType(s, i));
            col.length = outputMeta->getLength(s, i);
            col.scale = outputMeta->getScale(s, i);
            col.offset = outputMeta->getOffset(s, i);
            col.nullOffset = outputMeta->getNullOffset(s, i);
            // Only unscaled integer columns that come straight from a table column are checked,
            // and only when the option asks for it. Computed columns report no relation or field
            // name and stay integers.
            if (options.booleanDomains && IsIntegerType(col.type) && col.scale == 0) {
                const std::string relation = outputMeta->getRelation(s, i);
                const std::string field = outputMeta->getField(s, i);
                col.boolean =
                    !relation.empty() && !field.empty() && conn().isBooleanDomain(relation, field);
            }
            columnList.add(col.name, col.boolean);
        }
        outBuffer.assign(outputMeta->getMessageLength(s), 0);
        // The row starts as all nulls so that it matches the new column count before the first
        // fetch.
        row.assign(count, Value());
    }

    Value effective(std::size_t position) const {
        const Value& v = params[translated.positions[position]];
        // With this option, an empty string is sent as SQL NULL.
        if (options.emptyStringAsNull) {
            if (const auto* text = std::get_if<std::string>(&v.storage()); text && text->empty())
                return Value();
        }
        return v;
    }

    Slot slotFor(const Value& v, unsigned declared) const {
        return std::visit(
            [declared](const auto& x) -> Slot {
                using T = std::decay_t<decltype(x)>;
                // A null keeps the parameter's declared type, because only its null indicator is
                // written.
                if constexpr (std::is_same_v<T, std::monostate>) {
                    return {Wire::Declared, 0};
                } else if constexpr (std::is_same_v<T, std::string>) {
                    if (declared == SQL_BLOB)
                        return {Wire::Blob, 0};
                    // Empty text still reserves one byte, so "" asks for length 1.
                    return {Wire::Text, static_cast<unsigned>(std::max<std::size_t>(x.size(), 1))};
                } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, bool>) {
                    return {declared == SQL_BOOLEAN ? Wire::Boolean : Wire::Integer, 0};
                } else if constexpr (std::is_same_v<T, double>) {
                    return {Wire::Double, 0};
                } else {
                    return {Wire::Timestamp, 0};
                }
            },
            v.storage());
    }

    // Rebuilds the input message only when a parameter changes its kind or outgrows its text.
    void buildMessage(std::vector<Slot> wanted) {
        // The layout is reused when the count matches and each parameter keeps its kind, with text
        // fitting its old capacity. For example, a slot built for 64 bytes takes text of 40 bytes
        // without a rebuild, while 70 bytes forces one.
        bool reuse = boundMeta && boundSlots.size() == wanted.size();
        for (std::size_t i = 0; reuse && i < wanted.size(); ++i) {
            const auto& have = boundSlots[i];
            reuse = have.wire == wanted[i].wire &&
                    (have.wire != Wire::Text || have.length >= wanted[i].length);
        }
        if (reuse)
            return;
        auto* s = st();
        Ref<Firebird::IMetadataBuilder> builder(inputMeta->getBuilder(s));
        for (unsigned i = 0; i < wanted.size(); ++i) {
            auto& slot = wanted[i];
            switch (slot.wire) {
                case Wire::Declared:
                case Wire::Blob:
                    // These slots keep the type the statement declared for them, including its
                    // subtype and scale.
                    continue;
                case Wire::Text:
                    // Room to spare, so that slightly longer texts later reuse the message.
                    slot.length = std::min<unsigned>(32765, (slot.length + 63) / 64 * 64);
                    builder->setType(s, i, SQL_VARYING);
                    builder->setLength(s, i, slot.length);
                    builder->setCharSet(s, i, kCharSetLatin1);
                    break;
                case Wire::Integer:
                    builder->setType(s, i, SQL_INT64);
                    builder->setLength(s, i, sizeof(ISC_INT64));
                    break;
                case Wire::Double:
                    builder->setType(s, i, SQL_DOUBLE);
                    builder->setLength(s, i, sizeof(double));
                    break;
                case Wire::Timestamp:
                    builder->setType(s, i, SQL_TIMESTAMP);
                    builder->setLength(s, i, sizeof(ISC_TIMESTAMP));
                    break;
                case Wire::Boolean:
                    builder->setType(s, i, SQL_BOOLEAN);
                    builder->setLength(s, i, 1);
                    break;
            }
            builder->setSubType(s, i, 0);
            builder->setScale(s, i, 0);
        }
        boundMeta.reset(builder->getMetadata(s));
        boundSlots = std::move(wanted);
        // A new layout needs a new buffer, because offsets and the total length change with it.
        inBuffer.assign(boundMeta->getMessageLength(s), 0);
        if (detail::Trace::enabled())
            traceLayout();
    }

    void traceLayout() {
        auto* s = st();
        std::vector<detail::Trace::Parameter> layout(boundSlots.size());
        for (unsigned i = 0; i < layout.size(); ++i)
            layout[i] = {
                boundMeta->getType(s, i), static_cast<unsigned>(boundMeta->getSubType(s, i)),
                boundMeta->getLength(s, i), boundMeta->getCharSet(s, i), boundMeta->getScale(s, i)};
        detail::Trace::layout(traceId, layout);
    }

    ISC_QUAD writeBlob(unsigned index, const std::string& utf8) {
        auto& c = conn();
        auto* s = st();
        const std::string bytes = Utf8ToLatin1(utf8);
        detail::Trace::blob(traceId, index, bytes);
        ISC_QUAD id{};
        // The blob is created in the connection's current transaction and gets its id from
        // Firebird. That id is what goes into the message.
        Ref<Firebird::IBlob> blob(c.attachment->createBlob(s, c.current(), &id, 0, nullptr));
        // 70000 bytes go out as segments of 32000, 32000 and 6000. An empty string writes no
        // segment and leaves an empty blob.
        for (std::size_t pos = 0; pos < bytes.size(); pos += kBlobChunk) {
            const auto n =
                static_cast<unsigned>(std::min<std::size_t>(kBlobChunk, bytes.size() - pos));
            blob->putSegment(s, n, bytes.data() + pos);
        }
        blob->close(s);
        (void)blob.release();  // closing releases the interface
        return id;
    }

    // Every run of the statement binds first, so this is where runs are counted.
    void bind() {
        Stats::Statement();
        const std::size_t count = translated.positions.size();
        std::vector<Value> values(count);
        std::vector<Slot> wanted(count);
        for (std::size_t i = 0; i < count; ++i) {
            values[i] = effective(i);
            wanted[i] = slotFor(values[i], declaredTypes[i]);
        }
        buildMessage(std::move(wanted));
        auto* s = st();
        // The buffer may be reused from an earlier run, so it is zeroed before this run's values
        // are written.
        std::fill(inBuffer.begin(), inBuffer.end(), 0);
        for (unsigned i = 0; i < count; ++i) {
            unsigned char* data = inBuffer.data() + boundMeta->getOffset(s, i);
            const auto& v = values[i].storage();
            // Every slot gets a null indicator: -1 for null and 0 otherwise.
            Store<ISC_SHORT>(inBuffer.data() + boundMeta->getNullOffset(s, i),
                             values[i].isNull() ? -1 : 0);
            switch (boundSlots[i].wire) {
                case Wire::Declared:
                    break;
                case Wire::Text: {
                    const std::string bytes = Utf8ToLatin1(std::get<std::string>(v));
                    // Text longer than its slot can hold only after the 32765 cap, so very long
                    // text throws here instead of being cut short.
                    if (bytes.size() > boundSlots[i].length)
                        throw EDatabaseError("Text of " + std::to_string(bytes.size()) +
                                             " characters is too long for a parameter" +
                                             tableSuffix());
                    Store<ISC_USHORT>(data, static_cast<ISC_USHORT>(bytes.size()));
                    // A VARCHAR is its length and its bytes, with no terminator.
                    std::copy(bytes.begin(), bytes.end(), data + sizeof(ISC_USHORT));
                    break;
                }
                case Wire::Blob:
                    Store<ISC_QUAD>(data, writeBlob(i, std::get<std::string>(v)));
                    break;
                case Wire::Integer:
                case Wire::Boolean: {
                    // Either kind of value can travel either way: a bool becomes 1 or 0 as an
                    // integer, and a nonzero integer becomes true as a boolean.
                    const std::int64_t n = std::holds_alternative<bool>(v)
                                               ? (std::get<bool>(v) ? 1 : 0)
                                               : std::get<std::int64_t>(v);
                    if (boundSlots[i].wire == Wire::Boolean)
                        Store<unsigned char>(data, n != 0 ? 1 : 0);
                    else
                        Store<ISC_INT64>(data, n);
                    break;
                }
                case Wire::Double:
                    Store<double>(data, std::get<double>(v));
                    break;
                case Wire::Timestamp:
                    Store<ISC_TIMESTAMP>(data,
                                         detail::ToTimestamp(std::get<DateTimeValue>(v).days));
                    break;
            }
        }
    }

    std::string readBlob(ISC_QUAD id) {
        auto& c = conn();
        auto* s = st();
        Ref<Firebird::IBlob> blob(c.attachment->openBlob(s, c.current(), &id, 0, nullptr));
        std::string bytes;
        char buffer[kBlobChunk];
        for (;;) {
            unsigned got = 0;
            const int result = blob->getSegment(s, sizeof buffer, buffer, &got);
            // A partial segment still returns data, so the loop appends both full and partial
            // pieces and stops at any other result.
            if (result != Firebird::IStatus::RESULT_OK &&
                result != Firebird::IStatus::RESULT_SEGMENT)
                break;
            bytes.append(buffer, got);
        }
        blob->close(s);
        (void)blob.release();
        return bytes;
    }

    Value decode(const Column& col) {
        const unsigned char* p = outBuffer.data() + col.offset;
        // A nonzero null indicator means SQL NULL, and the data bytes are not read.
        if (Load<ISC_SHORT>(outBuffer.data() + col.nullOffset) != 0)
            return Value();
        switch (col.type) {
            case SQL_TEXT: {
                std::string_view text(reinterpret_cast<const char*>(p), col.length);
                // CHAR columns come padded with spaces to their full length, and the padding is
                // trimmed.
                while (!text.empty() && text.back() == ' ')
                    text.remove_suffix(1);
                return Value::text(Latin1ToUtf8(text));
            }
            case SQL_VARYING: {
                const auto len = Load<ISC_USHORT>(p);
                return Value::text(Latin1ToUtf8(
                    std::string_view(reinterpret_cast<const char*>(p) + sizeof(ISC_USHORT), len)));
            }
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64: {
                const std::int64_t n = col.type == SQL_SHORT  ? Load<ISC_SHORT>(p)
                                       : col.type == SQL_LONG ? Load<ISC_LONG>(p)
                                                              : Load<ISC_INT64>(p);
                // A scaled integer becomes a double. For example, 12345 with scale -2 gives
                // 123.45.
                if (col.scale != 0)
                    return Value::floating(static_cast<double>(n) * std::pow(10.0, col.scale));
                if (col.boolean)
                    return Value::boolean(n != 0);
                return Value::integer(n);
            }
            case SQL_FLOAT:
                return Value::floating(Load<float>(p));
            case SQL_DOUBLE:
            case SQL_D_FLOAT:
                return Value::floating(Load<double>(p));
            case SQL_TIMESTAMP: {
                const auto ts = Load<ISC_TIMESTAMP>(p);
                return Value::dateTime(detail::FromTimestamp(ts.timestamp_date, ts.timestamp_time));
            }
            case SQL_TYPE_DATE:
                return Value::dateTime(detail::FromTimestamp(Load<ISC_DATE>(p), 0));
            case SQL_TYPE_TIME:
                return Value::dateTime(detail::FromTimestamp(15018, Load<ISC_TIME>(p)));
            case SQL_BOOLEAN:
                return Value::boolean(Load<unsigned char>(p) != 0);
            case SQL_BLOB: {
                std::string bytes = readBlob(Load<ISC_QUAD>(p));
                // Only text blobs are converted from Latin-1. Other subtypes are returned as raw
                // bytes inside a text value.
                return Value::text(col.subType == kBlobSubTypeText ? Latin1ToUtf8(bytes)
                                                                   : std::move(bytes));
            }
            default:
                // Column types not handled above read as null.
                return Value();
        }
    }

    void fetch(bool first) {
        if (!cursor)
            throw EDatabaseError("The unit of work the query was opened in has ended" +
                                 tableSuffix());
        detail::Trace::fetch(traceId);
        const int result = cursor->fetchNext(st(), outBuffer.data());
        if (result == Firebird::IStatus::RESULT_OK) {
            for (std::size_t i = 0; i < columns.size(); ++i)
                row[i] = decode(columns[i]);
            atEof = false;
        } else {
            atEof = true;
            // A first fetch that finds nothing clears the row. A later fetch at end of data keeps
            // the last row.
            if (first)
                row.assign(columns.size(), Value());
        }
    }

    // The row read last stays readable; only a further fetch needs the cursor.
    void endOfWork() noexcept override {
        if (cursorInWork)
            dropCursor();
    }

    void dropCursor() noexcept {
        // Closing releases the interface on success. If close throws, reset releases it, so this
        // is safe to call from noexcept paths. The active flag is left alone.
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

    // Unlike dropCursor, this also marks the query closed, so field() throws afterwards.
    void closeCursor() noexcept {
        dropCursor();
        active = false;
    }

    bool returnsRows() const {
        return statementType == isc_info_sql_stmt_select ||
               statementType == isc_info_sql_stmt_select_for_upd;
    }

    void open() {
        closeCursor();
        prepare();
        if (columns.empty())
            throw EDatabaseError("The statement returns no rows" + tableSuffix());
        bind();
        auto& c = conn();
        detail::Trace::open(traceId, inBuffer);
        cursorInWork = c.work != nullptr;
        cursor.reset(statement->openCursor(st(), c.current(), boundMeta.get(), inBuffer.data(),
                                           outputMeta.get(), 0));
        active = true;
        // The first row is fetched right away, so eof() is correct straight after open.
        fetch(true);
    }

    void execute() {
        closeCursor();
        prepare();
        bind();
        auto& c = conn();
        auto* s = st();
        // Selections are run through a cursor, fetch at most one row, and end closed, with active
        // left false.
        if (returnsRows()) {
            // A selection run for its side effect (a row lock) still has to fetch the row.
            detail::Trace::open(traceId, inBuffer);
            cursorInWork = c.work != nullptr;
            cursor.reset(statement->openCursor(s, c.current(), boundMeta.get(), inBuffer.data(),
                                               outputMeta.get(), 0));
            fetch(true);
            closeCursor();
        } else {
            detail::Trace::execute(traceId, inBuffer);
            // The output message is passed only when the statement has output columns.
            statement->execute(s, c.current(), boundMeta.get(), inBuffer.data(),
                               columns.empty() ? nullptr : outputMeta.get(),
                               columns.empty() ? nullptr : outBuffer.data());
            // A statement with a RETURNING clause gives its one row here; it stays readable
            // through the fields until the next execution.
            if (!columns.empty()) {
                for (std::size_t i = 0; i < columns.size(); ++i)
                    row[i] = decode(columns[i]);
                active = true;
                atEof = false;
            }
        }
    }

    void requireActive() const {
        if (!active)
            throw EDatabaseError("The query is not open" + tableSuffix());
    }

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
    // Setters only store the value, and a wrong name throws at once. Values reach the server at
    // the next open or execute, which also checks them against the statement.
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

void Query::open() {
    impl_->guarded([this] { impl_->open(); });
}

void Query::refresh() {
    // Runs the statement again with the parameter values currently set.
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

void Query::next() {
    impl_->requireActive();
    // Once at end of data, next does not fetch again, so a dropped cursor is never touched.
    if (impl_->atEof)
        return;
    impl_->guarded([this] { impl_->fetch(false); });
}

void Query::execute() {
    impl_->guarded([this] { impl_->execute(); });
}

std::size_t Query::fieldCount() const {
    return impl_->columns.size();
}

Field Query::field(std::string_view name) const {
    impl_->requireActive();
    return field(impl_->columnList.index(name, impl_->table));
}

Field Query::field(std::size_t index) const {
    impl_->requireActive();
    if (index >= impl_->columns.size())
        throw EDatabaseError("Field index " + std::to_string(index) + " out of range" +
                             impl_->tableSuffix());
    const auto& columns = impl_->columnList;
    // The Field points into the row vector, so it shows the new values after the next fetch or
    // execute.
    return Field(&impl_->row[index], &columns.name(index), columns.boolean(index));
}

const Columns& Query::columns() const {
    return impl_->columnList;
}

const std::vector<Value>& Query::currentRow() const {
    // This is a reference to the live row, so callers that need to keep the values must copy them,
    // as the data set does.
    return impl_->row;
}

const std::string& Query::tableName() const {
    return impl_->table;
}

}  // namespace zs::fb
