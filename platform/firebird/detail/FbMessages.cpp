/*
 * Translates between the program's Value objects and the raw message buffers the Firebird client
 * library exchanges for one statement. describe reads the output metadata into a column table and
 * sizes the output buffer, and decode then turns each fetched row back into Values. bind picks a
 * wire kind for each parameter with SlotFor. It lets buildMessage lay out a new input message only
 * when the previous layout no longer fits, then write fills the buffer, creating blobs first for
 * long texts. The bound layout stays in boundMeta_ and boundSlots_ until reset, so repeated runs
 * of a prepared statement with similar values reuse it.
 */
#include "platform/firebird/detail/FbMessages.h"

#include <ibase.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/firebird/detail/FbTrace.h"
#include "platform/run/Errors.h"
#include "platform/text/TextCodec.h"

namespace zs::fb::detail {
namespace {

// Character set id given to every text parameter built as a VARCHAR; the text is converted from
// UTF-8 to ISO 8859-1 before it is written.
constexpr unsigned kCharSetLatin1 = 21;
// Blob sub-type whose contents decode converts from ISO 8859-1; blobs of any other sub-type come
// back as raw bytes.
constexpr unsigned kBlobSubTypeText = 1;
// Largest segment written or read per call; a 70,000-byte text goes out as segments of 32,000,
// 32,000 and 6,000 bytes.
constexpr unsigned kBlobChunk = 32'000;
// Texts up to this many bytes go to a blob parameter as a VARCHAR, which the server turns into
// the blob itself: one round trip for the statement instead of three more for the blob. Longer
// ones are written as a blob first, since the whole input message must stay within 64 KB.
constexpr std::size_t kInlineBlobText = 8'000;

// Copies the bytes rather than casting the pointer, because message offsets need not be aligned
// for T and a cast pointer would break aliasing rules.
template <class T>
T Load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Counterpart of Load, copying bytes into the buffer for the same reason.
template <class T>
void Store(unsigned char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Only these types can be marked as a Boolean domain in describe.
bool IsIntegerType(unsigned type) {
    return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64;
}

}  // namespace

// Replaces the whole column table, so describing again after another prepare leaves nothing of the
// earlier result. Offsets and null offsets come from the metadata and index into outBuffer_, which
// is sized to the full message length and zeroed.
void Messages::describe(Connection::Impl& connection, Firebird::IMessageMetadata* output,
                        bool booleanDomains) {
    auto* s = connection.st();
    const unsigned count = output->getCount(s);
    columns_.assign(count, Column{});
    columnList_.clear();
    for (unsigned i = 0; i < count; ++i) {
        auto& col = columns_[i];
        col.name = output->getAlias(s, i);
        col.type = output->getType(s, i);
        col.subType = static_cast<unsigned>(output->getSubType(s, i));
        col.length = output->getLength(s, i);
        col.scale = output->getScale(s, i);
        col.offset = output->getOffset(s, i);
        col.nullOffset = output->getNullOffset(s, i);
        // Only unscaled integer columns are checked; a column with no relation or field name is
        // never Boolean, and the connection is not asked about it.
        if (booleanDomains && IsIntegerType(col.type) && col.scale == 0) {
            const std::string relation = output->getRelation(s, i);
            const std::string field = output->getField(s, i);
            col.boolean =
                !relation.empty() && !field.empty() && connection.isBooleanDomain(relation, field);
        }
        columnList_.add(col.name, col.boolean);
    }
    outBuffer_.assign(output->getMessageLength(s), 0);
}

// Dropping the metadata forces the next bind to build a new layout, because buildMessage checks
// boundMeta_ before it considers reuse.
void Messages::reset() noexcept {
    boundMeta_.reset();
    boundSlots_.clear();
}

// Chooses the wire kind from the value's alternative and uses the declared type only to recognise
// a blob or a Boolean parameter. A NULL keeps the declared type, since only its null flag is
// written. A string for a blob parameter goes as a separate blob once it is longer than
// kInlineBlobText, for example 9,000 bytes. Otherwise its length is the UTF-8 byte count, at least
// 1, so an empty string still gets a one-byte VARCHAR. The only alternative left for the last
// branch is DateTimeValue.
Messages::Slot Messages::SlotFor(const Value& v, unsigned declared) {
    return std::visit(
        [declared](const auto& x) -> Slot {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return {Wire::Declared, 0};
            } else if constexpr (std::is_same_v<T, std::string>) {
                if (declared == SQL_BLOB && x.size() > kInlineBlobText)
                    return {Wire::Blob, 0};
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

// declaredTypes needs at least one entry per value, since it is indexed by the value's position.
// The layout is built before writing because write reads offsets and slot kinds from the metadata
// that buildMessage leaves behind.
void Messages::bind(Connection::Impl& connection, Firebird::IMessageMetadata* input,
                    const std::vector<unsigned>& declaredTypes, const std::vector<Value>& values,
                    std::uint32_t traceId, std::string_view table) {
    std::vector<Slot> wanted(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        wanted[i] = SlotFor(values[i], declaredTypes[i]);
    buildMessage(connection, input, std::move(wanted), traceId);
    write(connection, values, traceId, table);
}

// Rebuilds the input message only when a parameter changes its kind or outgrows its text.
void Messages::buildMessage(Connection::Impl& connection, Firebird::IMessageMetadata* input,
                            std::vector<Slot> wanted, std::uint32_t traceId) {
    // A layout is reused when the counts match and every slot keeps its kind. For text, the stored
    // length must also be at least the one needed. Stored lengths are the rounded ones, so a
    // 70-byte text fits a slot built as 128 for an earlier 100-byte text.
    bool reuse = boundMeta_ && boundSlots_.size() == wanted.size();
    for (std::size_t i = 0; reuse && i < wanted.size(); ++i) {
        const auto& have = boundSlots_[i];
        reuse = have.wire == wanted[i].wire &&
                (have.wire != Wire::Text || have.length >= wanted[i].length);
    }
    if (reuse)
        return;
    auto* s = connection.st();
    // The builder starts from the statement's own input metadata, so the Declared and Blob slots
    // skipped below keep the server's type, length and sub-type.
    Ref<Firebird::IMetadataBuilder> builder(input->getBuilder(s));
    for (unsigned i = 0; i < wanted.size(); ++i) {
        auto& slot = wanted[i];
        switch (slot.wire) {
            case Wire::Declared:
            case Wire::Blob:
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
        // Sub-type and scale are cleared for each rebuilt slot, so the bytes written are read as a
        // plain value of the chosen type and the server converts them to the parameter's type.
        builder->setSubType(s, i, 0);
        builder->setScale(s, i, 0);
    }
    // The slots are stored and the buffer resized to the new message length only after the
    // metadata exists. wanted now holds the rounded text lengths that the reuse check and write
    // compare against.
    boundMeta_.reset(builder->getMetadata(s));
    boundSlots_ = std::move(wanted);
    inBuffer_.assign(boundMeta_->getMessageLength(s), 0);
    if (Trace::enabled())
        traceLayout(connection, traceId);
}

// Reads the layout back from the built metadata rather than from the slots, so the trace shows
// types and lengths as the client library reports them, including those of Declared and Blob
// slots.
void Messages::traceLayout(Connection::Impl& connection, std::uint32_t traceId) {
    auto* s = connection.st();
    std::vector<Trace::Parameter> layout(boundSlots_.size());
    for (unsigned i = 0; i < layout.size(); ++i)
        layout[i] = {boundMeta_->getType(s, i), static_cast<unsigned>(boundMeta_->getSubType(s, i)),
                     boundMeta_->getLength(s, i), boundMeta_->getCharSet(s, i),
                     boundMeta_->getScale(s, i)};
    Trace::layout(traceId, layout);
}

void Messages::write(Connection::Impl& connection, const std::vector<Value>& values,
                     std::uint32_t traceId, std::string_view table) {
    auto* s = connection.st();
    // Zeroing first leaves no bytes from an earlier bind in the buffer, not even in the unused
    // tail of a VARCHAR.
    std::fill(inBuffer_.begin(), inBuffer_.end(), 0);
    for (unsigned i = 0; i < values.size(); ++i) {
        unsigned char* data = inBuffer_.data() + boundMeta_->getOffset(s, i);
        const auto& v = values[i].storage();
        // The null indicator is -1 for NULL and 0 otherwise; for a NULL it is the only thing
        // written, because its slot is Declared.
        Store<ISC_SHORT>(inBuffer_.data() + boundMeta_->getNullOffset(s, i),
                         values[i].isNull() ? -1 : 0);
        switch (boundSlots_[i].wire) {
            case Wire::Declared:
                break;
            case Wire::Text: {
                const std::string bytes = Utf8ToLatin1(std::get<std::string>(v));
                // The limit is the slot's rounded length; the error reports the ISO 8859-1 byte
                // count and names the table.
                if (bytes.size() > boundSlots_[i].length)
                    throw EDatabaseError("Ein Text von " + std::to_string(bytes.size()) +
                                         " Zeichen ist zu lang für einen Parameter" +
                                         TableSuffix(table));
                Store<ISC_USHORT>(data, static_cast<ISC_USHORT>(bytes.size()));
                // A VARCHAR is its length and its bytes, with no terminator.
                std::copy(bytes.begin(), bytes.end(), data + sizeof(ISC_USHORT));
                break;
            }
            case Wire::Blob:
                // The blob is created and filled before the statement runs, and only its id goes
                // into the message.
                Store<ISC_QUAD>(data, WriteBlob(connection, i, std::get<std::string>(v), traceId));
                break;
            case Wire::Integer:
            case Wire::Boolean: {
                // A bool bound to an integer parameter becomes 1 or 0, and an integer bound to a
                // Boolean parameter becomes true when it is non-zero.
                const std::int64_t n = std::holds_alternative<bool>(v) ? (std::get<bool>(v) ? 1 : 0)
                                                                       : std::get<std::int64_t>(v);
                if (boundSlots_[i].wire == Wire::Boolean)
                    Store<unsigned char>(data, n != 0 ? 1 : 0);
                else
                    Store<ISC_INT64>(data, n);
                break;
            }
            case Wire::Double:
                Store<double>(data, std::get<double>(v));
                break;
            case Wire::Timestamp:
                Store<ISC_TIMESTAMP>(data, ToTimestamp(std::get<DateTimeValue>(v).days));
                break;
        }
    }
}

// Converts to ISO 8859-1, records the bytes in the trace, creates the blob in the connection's
// current transaction and writes it in kBlobChunk segments. An empty text makes a blob with no
// segments.
ISC_QUAD Messages::WriteBlob(Connection::Impl& connection, unsigned index, const std::string& utf8,
                             std::uint32_t traceId) {
    auto* s = connection.st();
    const std::string bytes = Utf8ToLatin1(utf8);
    Trace::blob(traceId, index, bytes);
    ISC_QUAD id{};
    Ref<Firebird::IBlob> blob(
        connection.attachment->createBlob(s, connection.current(), &id, 0, nullptr));
    for (std::size_t pos = 0; pos < bytes.size(); pos += kBlobChunk) {
        const auto n = static_cast<unsigned>(std::min<std::size_t>(kBlobChunk, bytes.size() - pos));
        blob->putSegment(s, n, bytes.data() + pos);
    }
    blob->close(s);
    (void)blob.release();  // closing releases the interface
    return id;
}

// Opens the blob in the connection's current transaction and appends segments until getSegment
// returns anything other than a whole or partial segment, such as the end of the data. The bytes
// are returned as stored, with no character conversion.
std::string Messages::ReadBlob(Connection::Impl& connection, ISC_QUAD id) {
    auto* s = connection.st();
    Ref<Firebird::IBlob> blob(
        connection.attachment->openBlob(s, connection.current(), &id, 0, nullptr));
    std::string bytes;
    char buffer[kBlobChunk];
    for (;;) {
        unsigned got = 0;
        const int result = blob->getSegment(s, sizeof buffer, buffer, &got);
        if (result != Firebird::IStatus::RESULT_OK && result != Firebird::IStatus::RESULT_SEGMENT)
            break;
        bytes.append(buffer, got);
    }
    blob->close(s);
    (void)blob.release();
    return bytes;
}

void Messages::decode(Connection::Impl& connection, std::vector<Value>& row) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        row[i] = decode(connection, columns_[i]);
}

// A non-zero null indicator yields NULL before the column type is looked at.
Value Messages::decode(Connection::Impl& connection, const Column& col) const {
    const unsigned char* p = outBuffer_.data() + col.offset;
    if (Load<ISC_SHORT>(outBuffer_.data() + col.nullOffset) != 0)
        return Value();
    switch (col.type) {
        case SQL_TEXT: {
            std::string_view text(reinterpret_cast<const char*>(p), col.length);
            // Fixed-length CHAR values are padded with spaces to the column length, so trailing
            // spaces are dropped: "ab" in a CHAR(5) reads as "ab".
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
            // A scaled integer is a decimal: 12345 with scale -2 reads as 123.45. Scaled columns
            // are never Boolean, because describe only marks unscaled ones.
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
            return Value::dateTime(FromTimestamp(ts.timestamp_date, ts.timestamp_time));
        }
        case SQL_TYPE_DATE:
            return Value::dateTime(FromTimestamp(Load<ISC_DATE>(p), 0));
        case SQL_TYPE_TIME:
            return Value::dateTime(FromTimestamp(15018, Load<ISC_TIME>(p)));
        case SQL_BOOLEAN:
            return Value::boolean(Load<unsigned char>(p) != 0);
        case SQL_BLOB: {
            std::string bytes = ReadBlob(connection, Load<ISC_QUAD>(p));
            // Blobs of the text sub-type are converted from ISO 8859-1; any other sub-type keeps
            // its raw bytes inside a text value.
            return Value::text(col.subType == kBlobSubTypeText ? Latin1ToUtf8(bytes)
                                                               : std::move(bytes));
        }
        // Any other column type reads as NULL.
        default:
            return Value();
    }
}

}  // namespace zs::fb::detail
