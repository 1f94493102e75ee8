#include "sync/Quarantaene.h"

#include <chrono>

#include "platform/DateTime.h"
#include "platform/DurableAppendFile.h"
#include "platform/JsonString.h"
#include "platform/StateDirectory.h"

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

Quarantaene::Quarantaene(std::int32_t firmenId) : firmenId_(firmenId) {}

void Quarantaene::Add(const std::string& where, std::string_view element,
                      const std::string& grund) {
    lines_ += "{\"time\":" + JsonString(FormatIsoUtc(std::chrono::system_clock::now())) +
              ",\"firmId\":" + std::to_string(firmenId_) + ",\"where\":" + JsonString(where) +
              ",\"reason\":" + JsonString(grund) + ",\"element\":" + OneLine(element) + "}\n";
    ++count_;
}

void Quarantaene::Clear() {
    std::string().swap(lines_);
    count_ = 0;
}

std::string Quarantaene::Datei(std::int32_t firmenId) {
    return StateDirectory::File(StateDirectory::Path(),
                                "quarantaene-" + std::to_string(firmenId) + ".jsonl");
}

std::string Quarantaene::Sichern() {
    if (empty())
        return {};
    StateDirectory::Ensure();
    const std::string path = Datei(firmenId_);
    DurableAppendFile::Append(path, lines_);
    Clear();
    return path;
}

}  // namespace zs
