// The service's time-data reply: any text is read whole or refused with EJsonError or
// EConvertError naming the reply; what is read names its elements and holds usable times.
// The input is also sent as the texts of a well-formed reply, which must read back unchanged.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzCheck.h"
#include "platform/Errors.h"
#include "platform/Locale.h"
#include "platform/TextCodec.h"
#include "sync/DownloadReply.h"

namespace {

using zs::fuzz::Require;

void RequireUsableTime(zs::TDateTime t) {
    Require(std::isfinite(t), "a date-time read from the reply is finite");
    const double hours = zs::DownloadReply::DateTimeToHours(t);
    Require(hours >= 0 && hours <= 24, "a time of day lies between 0 and 24 hours");
}

void RequireReplyError(const zs::Error& e) {
    Require(std::string(e.what()).starts_with("time-data reply: "),
            "a refused reply's error names the time-data reply");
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
    Require(z.MINUMM == text && z.TANUMM == text && z.OFNUMM == text && z.ANUMM == text &&
                z.BEMERKUNG == text && z.KENNZEICHEN == text,
            "a record's texts read back unchanged");
    Require((*r.mitzeiten.begin()).minumm == text, "a start state's employee reads back unchanged");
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
    std::size_t i = 0;
    for (const zs::TimeRecord& z : r.zeiten) {
        Require(z.where == "zeiten[" + std::to_string(i++) + "]",
                "a time record names its place in the reply");
        RequireUsableTime(z.ANFANG);
        RequireUsableTime(z.ENDE);
    }
    i = 0;
    for (const zs::StartState& s : r.mitzeiten) {
        Require(s.where == "mitzeiten[" + std::to_string(i++) + "]",
                "a start state names its place in the reply");
        for (const auto& t : {s.lastts, s.arbStart, s.tatStart})
            if (t)
                RequireUsableTime(*t);
    }
    return 0;
}
