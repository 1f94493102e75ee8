/*
 * Writes a binary log of database calls to the file named by the trace setting, through one Writer
 * created on first use. Every public event first asks Out for the writer and returns at once when
 * no file could be opened. Otherwise it writes a tag byte followed by u32 numbers and
 * length-prefixed byte strings. Connections and statements take their ids from one shared counter.
 */
#include "platform/firebird/detail/FbTrace.h"

#include <cstdio>
#include <string>

#include "platform/files/RegularFile.h"
#include "platform/run/Errors.h"
#include "platform/run/Settings.h"

namespace zs::fb::detail {
namespace {

// Opened on first use and never closed by hand: exit() flushes and closes every open stream,
// after the last statement and connection of the program are gone, whatever the order in which
// static objects end. A trace that cannot be written is given up silently: it serves a
// measurement, never the run.
class Writer {
  public:
    // Without the setting, or when opening or truncating fails, file_ stays null and every later
    // event does nothing for the rest of the process.
    Writer() {
        const auto path = Settings::Text(Setting::Trace);
        if (!path)
            return;
        try {
            // Each run's trace starts empty; no link is followed to make it.
            RegularFile file = RegularFile::Open(*path, RegularFile::Access::Append, "Spur");
            // The stream is taken over only when truncate returns an empty result, so a file that
            // could not be emptied is never written to.
            if (file.truncate(0).empty())
                file_ = file.releaseToStream();
        } catch (const Exception&) {
            return;
        }
        if (file_)
            std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    }

    bool on() const { return file_ != nullptr; }

    Writer& tag(char t) {
        std::fputc(t, file_);
        return *this;
    }
    Writer& number(std::uint32_t n) {
        // Numbers are written raw in native byte order, four bytes each.
        std::fwrite(&n, sizeof n, 1, file_);
        return *this;
    }
    Writer& bytes(const void* p, std::size_t n) {
        number(static_cast<std::uint32_t>(n));
        if (n > 0)  // an empty message has no buffer at all
            std::fwrite(p, 1, n, file_);
        return *this;
    }
    Writer& text(std::string_view s) { return bytes(s.data(), s.size()); }
    Writer& message(std::span<const unsigned char> m) { return bytes(m.data(), m.size()); }

    // Pre-increment makes the first id 1, which keeps 0 free to mean that tracing is off, as newId
    // returns it.
    std::uint32_t nextId() { return ++lastId_; }

  private:
    std::FILE* file_ = nullptr;
    std::uint32_t lastId_ = 0;
};

Writer& TheWriter() {
    static Writer writer;
    return writer;
}

// The writer when tracing, otherwise null; every event starts here.
Writer* Out() {
    Writer& w = TheWriter();
    return w.on() ? &w : nullptr;
}

}  // namespace

bool Trace::enabled() noexcept {
    return Out() != nullptr;
}

std::uint32_t Trace::newId() noexcept {
    auto* w = Out();
    return w ? w->nextId() : 0;
}

void Trace::attach(std::uint32_t connection, std::string_view config) noexcept {
    if (auto* w = Out())
        w->tag('A').number(connection).text(config);
}

void Trace::detach(std::uint32_t connection) noexcept {
    if (auto* w = Out())
        w->tag('D').number(connection);
}

// work is written as 1 or 0, followed by the transaction parameter block as a byte string.
void Trace::startTransaction(std::uint32_t connection, bool work,
                             std::span<const unsigned char> tpb) noexcept {
    if (auto* w = Out())
        w->tag('T').number(connection).number(work ? 1 : 0).message(tpb);
}

void Trace::commit(std::uint32_t connection, bool work) noexcept {
    if (auto* w = Out())
        w->tag('K').number(connection).number(work ? 1 : 0);
}

void Trace::rollback(std::uint32_t connection, bool work) noexcept {
    if (auto* w = Out())
        w->tag('R').number(connection).number(work ? 1 : 0);
}

void Trace::executeImmediate(std::uint32_t connection, std::string_view sql) noexcept {
    if (auto* w = Out())
        w->tag('I').number(connection).text(sql);
}

void Trace::prepare(std::uint32_t connection, std::uint32_t statement,
                    std::string_view sql) noexcept {
    if (auto* w = Out())
        w->tag('P').number(connection).number(statement).text(sql);
}

// Writes the parameter count, then five numbers per parameter; the signed scale is stored as its
// u32 bit pattern.
void Trace::layout(std::uint32_t statement, std::span<const Parameter> parameters) noexcept {
    auto* w = Out();
    if (!w)
        return;
    w->tag('L').number(statement).number(static_cast<std::uint32_t>(parameters.size()));
    for (const Parameter& p : parameters)
        w->number(p.type).number(p.subType).number(p.length).number(p.charSet).number(
            static_cast<std::uint32_t>(p.scale));
}

void Trace::blob(std::uint32_t statement, std::uint32_t index, std::string_view bytes) noexcept {
    if (auto* w = Out())
        w->tag('B').number(statement).number(index).text(bytes);
}

void Trace::execute(std::uint32_t statement, std::span<const unsigned char> message) noexcept {
    if (auto* w = Out())
        w->tag('X').number(statement).message(message);
}

void Trace::open(std::uint32_t statement, std::span<const unsigned char> message) noexcept {
    if (auto* w = Out())
        w->tag('O').number(statement).message(message);
}

void Trace::fetch(std::uint32_t statement) noexcept {
    if (auto* w = Out())
        w->tag('F').number(statement);
}

void Trace::close(std::uint32_t statement) noexcept {
    if (auto* w = Out())
        w->tag('C').number(statement);
}

void Trace::free(std::uint32_t statement) noexcept {
    if (auto* w = Out())
        w->tag('U').number(statement);
}

}  // namespace zs::fb::detail
