#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/firebird/detail/FbColumns.h"
#include "platform/firebird/detail/FbInternal.h"
#include "platform/firebird/detail/FbValue.h"

namespace zs::fb::detail {

/// The two messages a statement exchanges with the client library: the input message its
/// parameters are written into, laid out by the kinds of the values bound, and the output
/// message each row is fetched into and read from. Texts travel as ISO 8859-1; blobs are
/// written and read whole.
class Messages {
  public:
    /// Reads the output message's layout. With `booleanDomains`, integer columns of a Boolean
    /// domain (asked of the connection) read as Booleans.
    void describe(Connection::Impl& connection, Firebird::IMessageMetadata* output,
                  bool booleanDomains);
    /// Lays out the input message for `values`, one per parameter of the declared type given
    /// for it, and writes them into it. `table` names the statement in an error, `traceId` in
    /// the trace.
    void bind(Connection::Impl& connection, Firebird::IMessageMetadata* input,
              const std::vector<unsigned>& declaredTypes, const std::vector<Value>& values,
              std::uint32_t traceId, std::string_view table);
    /// Forgets the input message's layout, as the statement it was made for is released.
    void reset() noexcept;
    /// Reads the row last fetched into `output()`, one value per column.
    void decode(Connection::Impl& connection, std::vector<Value>& row) const;

    Firebird::IMessageMetadata* inputMetadata() const { return boundMeta_.get(); }
    /// The input message as `bind` wrote it.
    std::span<unsigned char> input() { return inBuffer_; }
    /// Where a row is fetched to.
    unsigned char* output() { return outBuffer_.data(); }
    /// The result's columns, as `describe` found them.
    const Columns& columns() const { return columnList_; }

  private:
    // How one parameter travels to Firebird; Firebird converts it to the parameter's own type.
    enum class Wire { Declared, Text, Integer, Double, Timestamp, Boolean, Blob };

    struct Slot {
        Wire wire = Wire::Declared;
        unsigned length = 0;
        bool operator==(const Slot&) const = default;
    };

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

    static Slot SlotFor(const Value& v, unsigned declared);
    void buildMessage(Connection::Impl& connection, Firebird::IMessageMetadata* input,
                      std::vector<Slot> wanted, std::uint32_t traceId);
    void traceLayout(Connection::Impl& connection, std::uint32_t traceId);
    void write(Connection::Impl& connection, const std::vector<Value>& values,
               std::uint32_t traceId, std::string_view table);
    static ISC_QUAD WriteBlob(Connection::Impl& connection, unsigned index, const std::string& utf8,
                              std::uint32_t traceId);
    static std::string ReadBlob(Connection::Impl& connection, ISC_QUAD id);
    Value decode(Connection::Impl& connection, const Column& col) const;

    Ref<Firebird::IMessageMetadata> boundMeta_;
    std::vector<Slot> boundSlots_;
    std::vector<unsigned char> inBuffer_;

    std::vector<Column> columns_;
    Columns columnList_;
    std::vector<unsigned char> outBuffer_;
};

}  // namespace zs::fb::detail
