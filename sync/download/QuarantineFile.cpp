#include "sync/download/QuarantineFile.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/RegularFile.h"
#include "platform/run/Errors.h"
#include "platform/text/IntegerText.h"
#include "platform/text/JsonObjectMembers.h"
#include "platform/text/Sha1.h"

namespace zs {
namespace {

using Kind = JsonEventReader::Kind;
using Member = JsonObjectMembers::Member;

std::string Text(const JsonObjectMembers& members, std::string_view name) {
    const Member* m = members.find(name);
    return m != nullptr && m->kind == Kind::String ? m->text : std::string();
}

}  // namespace

// Read in one walk without recursion (JsonObjectMembers): an element nested however deep, which
// the download could read, can be read here too; a line that is no JSON object holding an
// element stays unreadable.
QuarantineFile::Line QuarantineFile::ReadLine(std::string text) {
    Line line;
    line.text = std::move(text);
    const std::optional<JsonObjectMembers> members = JsonObjectMembers::Read(line.text);
    const Member* element = members ? members->find("element") : nullptr;
    if (element == nullptr)
        return line;
    // The element's text as it stands, so that its identity is the one it got when it was
    // written and a download reads it again as delivered.
    line.element = line.text.substr(element->begin, element->end - element->begin);
    if (const Member* f = members->find("firmId"); f != nullptr && f->kind == Kind::Number)
        line.firmId = ParseInt32(f->text).value_or(0);
    if (const Member* r = members->find("retry"); r != nullptr && r->kind == Kind::Boolean)
        line.retry = r->text == "true";
    line.id = Text(*members, "id");
    if (line.id.empty())
        line.id = QuarantineFile::Identity(line.firmId, line.element);
    line.time = Text(*members, "time");
    line.where = Text(*members, "where");
    line.reason = Text(*members, "reason");
    line.readable = true;
    return line;
}

std::vector<QuarantineFile::Line> QuarantineFile::Read(const std::string& path) {
    std::vector<Line> lines;
    // Never through a link that somebody placed in the file's stead: what the file says
    // decides what is stored and what is taken off. Nor a FIFO, which would hold the run.
    const RegularFile file = RegularFile::OpenExistingToRead(path, "Die Quarantänedatei");
    if (!file.valid())
        return lines;
    std::string error;
    const std::string content = file.readAll(file.size(), error);
    if (!error.empty())
        throw Exception("Die Quarantänedatei " + path + " lässt sich nicht lesen: " + error);
    for (std::size_t at = 0; at < content.size();) {
        std::size_t end = content.find('\n', at);
        if (end == std::string::npos)
            end = content.size();
        std::string text = content.substr(at, end - at);
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (!text.empty())
            lines.push_back(ReadLine(std::move(text)));
        at = end + 1;
    }
    return lines;
}

void QuarantineFile::Rewrite(const std::string& path, const std::vector<Line>& lines) {
    std::string content;
    for (const Line& l : lines)
        content += l.text + "\n";
    try {
        ReplaceFileAtomically(path, content);
    } catch (const Exception& e) {
        throw Exception("Die Quarantänedatei " + path +
                        " ließ sich nicht neu schreiben: " + e.what());
    }
}

void QuarantineFile::RemoveLeftovers(const std::string& path) {
    RemoveInterruptedReplacements(path);
}

std::string QuarantineFile::Identity(std::int32_t firmId, std::string_view element) {
    return HexUpper(Sha1(std::to_string(firmId) + "\n" + std::string(element)));
}

}  // namespace zs
