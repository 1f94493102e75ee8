#include "sync/Quarantaene.h"

#include <chrono>

#include "platform/DateTime.h"
#include "platform/DurableAppendFile.h"
#include "platform/StateDirectory.h"

namespace zs {
namespace {

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (const auto b = static_cast<unsigned char>(c); b < 0x20) {
                    out += "\\u00";
                    out += "0123456789abcdef"[b >> 4];
                    out += "0123456789abcdef"[b & 0x0F];
                } else {
                    out += c;
                }
        }
    }
    return out + '"';
}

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
    lines_ += "{\"time\":" + Quoted(FormatIsoUtc(std::chrono::system_clock::now())) +
              ",\"firmId\":" + std::to_string(firmenId_) + ",\"where\":" + Quoted(where) +
              ",\"reason\":" + Quoted(grund) + ",\"element\":" + OneLine(element) + "}\n";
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
