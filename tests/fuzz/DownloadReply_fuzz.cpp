// The service's Zeitdaten-Antwort: any text is read whole or refused with EJsonError or
// EConvertError naming the reply; what is read names its elements, each once, and holds usable
// times, and every element, read or not, is found in the text as one JSON value of its own.
// The input is also sent as the texts of a well-formed reply, which must read back unchanged.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/run/Errors.h"
#include "platform/text/Locale.h"
#include "platform/text/TextCodec.h"
#include "sync/download/DownloadReply.h"

namespace {

using zs::fuzz::Require;

void RequireUsableTime(zs::TDateTime t) {
    Require(std::isfinite(t), "a date-time read from the reply is finite");
    const double hours = zs::DownloadReply::DateTimeToHours(t);
    Require(hours >= 0 && hours <= 24, "a time of day lies between 0 and 24 hours");
}

void RequireReplyError(const zs::Error& e) {
    Require(std::string(e.what()).starts_with("Zeitdaten-Antwort: "),
            "a refused reply's error names the time-data reply");
}

// The text that an element is said to stand at is one whole JSON value.
void RequireElementText(std::string_view reply, std::size_t offset, std::size_t length) {
    Require(offset <= reply.size() && length <= reply.size() - offset,
            "an element's place lies within the reply");
    const std::string text(zs::DownloadReply::Element(reply, offset, length));
    rapidjson::Document d;
    d.Parse(text.c_str(), text.size());
    Require(!d.HasParseError() && !text.empty() && text.front() != ' ' && text.back() != ' ',
            "an element's text is one JSON value, without blanks around it");
}

// The index of "zeiten[3]" in array "zeiten"; -1 for a name of another array.
long IndexIn(const std::string& where, const std::string& array) {
    if (!where.starts_with(array + "[") || !where.ends_with("]"))
        return -1;
    return std::strtol(where.c_str() + array.size() + 1, nullptr, 10);
}

// Every element of `array` is named once, read or not, by its place 0, 1, 2, ...
void RequireEachNamedOnce(const std::set<long>& indexes, std::size_t names) {
    Require(indexes.size() == names, "no two elements have the same name");
    Require(indexes.empty() || (*indexes.begin() == 0 &&
                                *indexes.rbegin() == static_cast<long>(indexes.size()) - 1),
            "the elements are named by their places, none left out");
}

// One record and one start state whose text members all hold `text`.
std::string ReplyCarrying(const std::string& text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    const auto member = [&](const char* name, const std::string& value) {
        w.Key(name);
        w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    };
    w.StartObject();
    w.Key("zeiten");
    w.StartArray();
    w.StartObject();
    member("ANFANG", "2025-10-01 08:00:00");
    member("ENDE", "2025-10-01 09:30:00");
    for (const char* name : {"MINUMM", "TANUMM", "OFNUMM", "ANUMM", "BEMERKUNG", "KENNZEICHEN"})
        member(name, text);
    w.EndObject();
    w.EndArray();
    w.Key("mitzeiten");
    w.StartArray();
    w.StartObject();
    w.Key("LASTTS");
    w.Null();
    member("MINUMM", text);
    member("MIARBSTART", "2025-10-01 08:00:00");
    w.Key("MITATSTART");
    w.Null();
    w.EndObject();
    w.EndArray();
    w.EndObject();
    return buffer.GetString();
}

void CheckTextsReadBack(const std::string& text) {
    const zs::DownloadReply r = zs::DownloadReply::Read(ReplyCarrying(text));
    Require(r.zeiten.size() == 1 && r.mitzeiten.size() == 1, "one record and one start state");
    const zs::TimeRecord z = *r.zeiten.begin();
    // A NUL, which no column can hold, reads back as a blank; nothing else changes.
    std::string expected = text;
    std::replace(expected.begin(), expected.end(), '\0', ' ');
    Require(z.MINUMM == expected && z.TANUMM == expected && z.OFNUMM == expected &&
                z.ANUMM == expected && z.BEMERKUNG == expected && z.KENNZEICHEN == expected,
            "a record's texts read back unchanged");
    Require((*r.mitzeiten.begin()).MINUMM == expected,
            "a start state's employee reads back unchanged");
    Require(z.ENDE - z.ANFANG > 0.0624 && z.ENDE - z.ANFANG < 0.0626, "the span is 1.5 hours");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Dates are read in the user's locale first; a German one is what the program meets.
    setenv("LC_ALL", "de_DE.UTF-8", 0);
    zs::locale::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    CheckTextsReadBack(zs::SanitizeUtf8(reply));
    zs::DownloadReply r;
    try {
        r = zs::DownloadReply::Read(reply);
    } catch (const zs::EJsonError& e) {
        RequireReplyError(e);
        return 0;
    } catch (const zs::EConvertError& e) {
        RequireReplyError(e);
        return 0;
    }
    std::set<long> zeiten, mitzeiten;
    std::size_t zeitenNames = 0, mitzeitenNames = 0;
    long last = -1;
    for (const zs::TimeRecord& z : r.zeiten) {
        const long index = IndexIn(z.where, "zeiten");
        Require(index > last, "the time records are named by their growing places");
        last = index;
        zeiten.insert(index);
        ++zeitenNames;
        RequireUsableTime(z.ANFANG);
        RequireUsableTime(z.ENDE);
        RequireElementText(reply, z.elementOffset, z.elementLength);
    }
    last = -1;
    for (const zs::StartState& s : r.mitzeiten) {
        const long index = IndexIn(s.where, "mitzeiten");
        Require(index > last, "the start states are named by their growing places");
        last = index;
        mitzeiten.insert(index);
        ++mitzeitenNames;
        for (const auto& t : {s.LASTTS, s.MIARBSTART, s.MITATSTART})
            if (t)
                RequireUsableTime(*t);
        RequireElementText(reply, s.elementOffset, s.elementLength);
    }
    for (const zs::UnreadableElement& u : r.unreadable) {
        Require(u.reason.starts_with(u.where), "an unreadable element's reason names it");
        const long z = IndexIn(u.where, "zeiten");
        const long m = IndexIn(u.where, "mitzeiten");
        Require(z >= 0 || m >= 0, "an unreadable element is of one of the two arrays");
        (z >= 0 ? zeiten : mitzeiten).insert(z >= 0 ? z : m);
        ++(z >= 0 ? zeitenNames : mitzeitenNames);
        RequireElementText(reply, u.offset, u.length);
    }
    RequireEachNamedOnce(zeiten, zeitenNames);
    RequireEachNamedOnce(mitzeiten, mitzeitenNames);
    return 0;
}
