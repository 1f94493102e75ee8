// The quarantine file's reader: any line is read without a crash, however deep it nests; a line
// it can read holds its element as one JSON value of its own text, which a download reads
// again without failing and a rewrite writes back unchanged. The input is also read as a whole
// file, and a line appended to that file stands on its own.
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "platform/files/DurableAppendFile.h"
#include "platform/run/Errors.h"
#include "platform/text/Locale.h"
#include "sync/download/DownloadReply.h"
#include "sync/download/Quarantine.h"
#include "sync/download/QuarantineFile.h"

namespace {

using zs::QuarantineFile;
using zs::fuzz::Require;

// One JSON value, checked without recursion (as deep as the input may nest). The parser takes
// a NUL byte for the end of the text; JSON has none outside an escape.
bool IsOneJsonValue(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return false;
    rapidjson::MemoryStream memory(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(memory);
    rapidjson::Reader reader;
    rapidjson::BaseReaderHandler<> handler;
    return !reader
                .Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                       rapidjson::kParseNumbersAsStringsFlag>(in, handler)
                .IsError();
}

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

void CheckReadable(const QuarantineFile::Line& line) {
    Require(line.text.find(line.element) != std::string::npos && IsOneJsonValue(line.element),
            "a readable line's element is one JSON value of its text");
    Require(!line.id.empty(), "a readable line has an identity");
    // A download that tries the element again reads it as one of a reply's elements: it is a
    // record or set aside, never the end of the run.
    try {
        (void)zs::DownloadReply::Read("{\"zeiten\":[" + line.element + "],\"mitzeiten\":[" +
                                      line.element + "]}");
    } catch (const zs::Error&) {
        Require(false, "a reply of a readable line's element is read");
    }
    // A rewrite with a new reason writes the line so that it reads back the same.
    const zs::Quarantine::Entry entry{.id = line.id,
                                      .where = line.where,
                                      .reason = line.reason + " (erneut)",
                                      .element = line.element,
                                      .retry = line.retry};
    std::string text = zs::Quarantine::Line(line.firmId, entry, line.time);
    text.pop_back();
    const QuarantineFile::Line again = QuarantineFile::ReadLine(text);
    Require(again.readable && again.id == line.id && again.where == line.where &&
                again.reason == entry.reason && again.element == line.element &&
                again.retry == line.retry && again.firmId == line.firmId && again.time == line.time,
            "a rewritten line reads back unchanged");
}

// The input as an element kept aside: its line gives it back as it was kept.
void CheckKeptAside(std::string_view input) {
    std::string element(input);
    for (char& c : element)
        if (c == '\n' || c == '\r')
            c = ' ';
    if (!IsOneJsonValue(element))
        return;
    const zs::Quarantine::Entry entry{.id = zs::Quarantine::Identity(17, element),
                                      .where = "zeiten[0]",
                                      .reason = "zeiten[0]: abgewiesen",
                                      .element = element};
    std::string text = zs::Quarantine::Line(17, entry, "2026-12-07T06:15:00Z");
    text.pop_back();
    const QuarantineFile::Line line = QuarantineFile::ReadLine(text);
    Require(line.readable && line.element == Trimmed(element) && line.firmId == 17 &&
                line.triedAgainBy(17),
            "a kept element's line reads back");
}

// The input as the whole file; then one line appended to it.
void CheckFile(std::string_view input) {
    static const std::string path = zs::fuzz::PrivateDirectory() + "/quarantaene-17.jsonl";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    const std::vector<QuarantineFile::Line> before = QuarantineFile::Read(path);
    for (const QuarantineFile::Line& l : before)
        Require(!l.text.empty() && l.text.find('\n') == std::string::npos,
                "a line of the file is one line, not empty");
    const std::string appended = R"({"id":"A","firmId":17,"element":{}})";
    zs::DurableAppendFile::AppendLines(path, appended + "\n");
    const std::vector<QuarantineFile::Line> after = QuarantineFile::Read(path);
    bool same = after.size() == before.size() + 1 && after.back().text == appended;
    for (std::size_t i = 0; same && i < before.size(); ++i)
        same = after[i].text == before[i].text;
    Require(same, "an appended line stands on its own after the lines that were there");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("LC_ALL", "de_DE.UTF-8", 0);
    zs::locale::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const QuarantineFile::Line line = QuarantineFile::ReadLine(std::string(input));
    Require(line.text == input, "a line keeps its text");
    if (line.readable)
        CheckReadable(line);
    CheckKeptAside(input);
    CheckFile(input);
    return 0;
}
