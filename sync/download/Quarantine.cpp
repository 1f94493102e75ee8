#include "sync/download/Quarantine.h"

#include <chrono>

#include "platform/files/DurableAppendFile.h"
#include "platform/files/StateDirectory.h"
#include "platform/text/DateTime.h"
#include "platform/text/JsonString.h"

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
    lines_ += "{\"time\":" + JsonString(FormatIsoUtc(std::chrono::system_clock::now())) +
              ",\"firmId\":" + std::to_string(firmenId_) + ",\"where\":" + JsonString(where) +
              ",\"reason\":" + JsonString(reason) + ",\"element\":" + OneLine(element) + "}\n";
    ++count_;
}

void Quarantine::Clear() {
    std::string().swap(lines_);
    count_ = 0;
}

std::string Quarantine::File(std::int32_t firmenId) {
    return StateDirectory::File(StateDirectory::Path(),
                                "quarantaene-" + std::to_string(firmenId) + ".jsonl");
}

std::string Quarantine::Save() {
    if (empty())
        return {};
    StateDirectory::Ensure();
    const std::string path = File(firmenId_);
    DurableAppendFile::Append(path, lines_);
    Clear();
    return path;
}

}  // namespace zs
