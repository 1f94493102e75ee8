#include "sync/download/QuarantineFile.h"

#include <rapidjson/document.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files/AtomicFile.h"
#include "platform/run/Errors.h"
#include "platform/text/Sha1.h"

namespace zs {
namespace {

std::string Text(const rapidjson::Value& object, const char* member) {
    const auto m = object.FindMember(member);
    if (m == object.MemberEnd() || !m->value.IsString())
        return {};
    return std::string(m->value.GetString(), m->value.GetStringLength());
}

// The element is the line's last member: its text is taken as it stands, so that its identity
// is the one it got when it was written.
constexpr std::string_view kElementKey = ",\"element\":";

QuarantineFile::Line Parse(std::string text) {
    QuarantineFile::Line line;
    line.text = std::move(text);
    rapidjson::Document d;
    d.Parse(line.text.c_str(), line.text.size());
    const std::size_t at = line.text.rfind(kElementKey);
    if (d.HasParseError() || !d.IsObject() || !d.HasMember("element") || at == std::string::npos ||
        line.text.back() != '}')
        return line;
    line.element =
        line.text.substr(at + kElementKey.size(), line.text.size() - 1 - at - kElementKey.size());
    // The text must be the element itself, so that a download reads it again as delivered.
    rapidjson::Document element;
    if (element.Parse(line.element.c_str(), line.element.size()).HasParseError())
        return line;
    if (const auto f = d.FindMember("firmId"); f != d.MemberEnd() && f->value.IsInt())
        line.firmId = f->value.GetInt();
    if (const auto r = d.FindMember("retry"); r != d.MemberEnd() && r->value.IsBool())
        line.retry = r->value.GetBool();
    line.id = Text(d, "id");
    if (line.id.empty())
        line.id = QuarantineFile::Identity(line.firmId, line.element);
    line.time = Text(d, "time");
    line.where = Text(d, "where");
    line.reason = Text(d, "reason");
    line.readable = true;
    return line;
}

}  // namespace

std::vector<QuarantineFile::Line> QuarantineFile::Read(const std::string& path) {
    std::vector<Line> lines;
    // Never through a link that somebody placed in the file's stead: what the file says
    // decides what is stored and what is taken off.
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec))
        throw Exception("Die Quarantänedatei " + path +
                        " ist ein symbolischer Verweis; sie wird nicht gelesen");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno == ENOENT)
            return lines;
        throw Exception("Die Quarantänedatei " + path +
                        " ließ sich nicht lesen: " + std::strerror(errno));
    }
    for (std::string text; std::getline(in, text);) {
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (!text.empty())
            lines.push_back(Parse(std::move(text)));
    }
    if (in.bad())
        throw Exception("Die Quarantänedatei " + path + " ließ sich nicht lesen");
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

std::string QuarantineFile::Identity(std::int32_t firmId, std::string_view element) {
    return HexUpper(Sha1(std::to_string(firmId) + "\n" + std::string(element)));
}

}  // namespace zs
