#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zs::fb::detail {

/// Records what the data layer asks of the database — attachments, transactions, prepared
/// statements with their bound messages, fetches — to the file named by the environment variable
/// ZEITSYNC_TRACE, so that tools/bench/floor can run exactly the same statements with the same
/// transactions and nothing else, as the floor a run's speed is measured against. Without the
/// variable every call returns at once. The file holds parameter values (the data of a run) but
/// never a password: an attachment is recorded without its credentials.
///
/// Format, native byte order: a tag byte, then u32 numbers and byte strings (u32 length and
/// the bytes), as listed in tools/bench/floor.cpp.
class Trace {
  public:
    /// One parameter of a bound input message, as its metadata describes it.
    struct Parameter {
        std::uint32_t type, subType, length, charSet;
        std::int32_t scale;
    };

    static bool enabled() noexcept;
    /// A fresh id for a connection or a statement; 0 when tracing is off.
    static std::uint32_t newId() noexcept;

    static void attach(std::uint32_t connection, std::string_view config) noexcept;
    static void detach(std::uint32_t connection) noexcept;
    /// `work`: a unit of work; otherwise the connection's autocommit transaction.
    static void startTransaction(std::uint32_t connection, bool work,
                                 std::span<const unsigned char> tpb) noexcept;
    static void commit(std::uint32_t connection, bool work) noexcept;
    static void rollback(std::uint32_t connection, bool work) noexcept;
    /// A statement run once without preparing it, in the unit of work (savepoints).
    static void executeImmediate(std::uint32_t connection, std::string_view sql) noexcept;

    static void prepare(std::uint32_t connection, std::uint32_t statement,
                        std::string_view sql) noexcept;
    static void layout(std::uint32_t statement, std::span<const Parameter> parameters) noexcept;
    /// A blob written for parameter `index` of the next run of the statement.
    static void blob(std::uint32_t statement, std::uint32_t index, std::string_view bytes) noexcept;
    static void execute(std::uint32_t statement, std::span<const unsigned char> message) noexcept;
    static void open(std::uint32_t statement, std::span<const unsigned char> message) noexcept;
    static void fetch(std::uint32_t statement) noexcept;
    static void close(std::uint32_t statement) noexcept;
    static void free(std::uint32_t statement) noexcept;
};

}  // namespace zs::fb::detail
