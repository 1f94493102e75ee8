#include "sync/download/Quarantine.h"

#include <chrono>
#include <set>

#include "platform/files/DurableAppendFile.h"
#include "platform/files/StateDirectory.h"
#include "platform/text/DateTime.h"
#include "platform/text/JsonString.h"
#include "sync/download/QuarantineFile.h"

namespace zs {
namespace {

// The element as one line: a line break of a JSON text can stand only between its tokens (a
// string holds it escaped), so it becomes a blank there and the value stays the same.
std::string OneLine(std::string_view element) {
    std::string line(element);
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    return line;
}

}  // namespace

Quarantine::Quarantine(std::int32_t firmenId) : firmenId_(firmenId) {}

void Quarantine::Add(const std::string& where, std::string_view element,
                     const std::string& reason) {
    Keep(where, element, reason, true);
}

void Quarantine::KeepReplaced(const std::string& where, std::string_view element,
                              const std::string& reason) {
    Keep(where, element, reason, false);
}

void Quarantine::Keep(const std::string& where, std::string_view element, const std::string& reason,
                      bool retry) {
    std::string line = OneLine(element);
    std::string id = QuarantineFile::Identity(firmenId_, line);
    Entry e{.id = std::move(id),
            .where = where,
            .reason = reason,
            .element = std::move(line),
            .retry = retry};
    entries_.push_back(std::move(e));
}

std::size_t Quarantine::retried() const {
    std::size_t n = 0;
    for (const Entry& e : entries_)
        n += e.retry;
    return n;
}

std::string Quarantine::Identity(std::int32_t firmenId, std::string_view element) {
    return QuarantineFile::Identity(firmenId, OneLine(element));
}

void Quarantine::Clear() {
    std::vector<Entry>().swap(entries_);
}

std::string Quarantine::File(std::int32_t firmenId) {
    return StateDirectory::File(StateDirectory::Path(),
                                "quarantaene-" + std::to_string(firmenId) + ".jsonl");
}

std::string Quarantine::Line(std::int32_t firmenId, const Entry& entry, const std::string& time) {
    // The element last: it is the longest member, and a reader of the raw line finds the
    // others first.
    return "{\"id\":" + JsonString(entry.id) + ",\"time\":" + JsonString(time) +
           ",\"firmId\":" + std::to_string(firmenId) + ",\"where\":" + JsonString(entry.where) +
           ",\"retry\":" + (entry.retry ? "true" : "false") +
           ",\"reason\":" + JsonString(entry.reason) + ",\"element\":" + entry.element + "}\n";
}

std::string Quarantine::Save() {
    if (empty())
        return {};
    StateDirectory::Ensure();
    const std::string path = File(firmenId_);
    // A run stopped after the append but before its commit leaves lines whose elements the
    // service delivers again: they wait once.
    std::set<std::string> waiting;
    for (const QuarantineFile::Line& l : QuarantineFile::Read(path))
        if (l.readable)
            waiting.insert(l.id);
    const std::string time = FormatIsoUtc(std::chrono::system_clock::now());
    std::string lines;
    for (const Entry& e : entries_)
        if (waiting.insert(e.id).second)
            lines += Line(firmenId_, e, time);
    if (!lines.empty())
        DurableAppendFile::AppendLines(path, lines);
    Clear();
    return path;
}

}  // namespace zs
