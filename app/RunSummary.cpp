#include "app/RunSummary.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <utility>

#include "booking/RefusalMark.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/RegularFile.h"
#include "platform/run/Errors.h"
#include "platform/text/DateTime.h"

namespace zs {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Far more than a summary holds; a larger file at the name is not one.
constexpr std::size_t kMaxSummaryBytes = 1 << 20;

void Key(Writer& w, const char* key) {
    w.Key(key);
}

void Count(Writer& w, const char* key, std::size_t value) {
    w.Key(key);
    w.Uint64(value);
}

void Switches(Writer& w, const RunSwitches& sw) {
    const std::pair<const char*, bool> flags[] = {
        {"s", sw.s},         {"g", sw.g},    {"z", sw.z}, {"v", sw.v}, {"oFertAbg", sw.oFertAbg},
        {"check", sw.check}, {"dry", sw.dry}};
    w.StartObject();
    for (const auto& [name, on] : flags) {
        Key(w, name);
        w.Bool(on);
    }
    Key(w, "fid");
    w.Int(sw.fid);
    Key(w, "fnr");
    w.Int(sw.fnr);
    w.EndObject();
}

// {"ZEIT(1)":n,...,"ZEIT(5)":n}; returns the sum.
std::size_t ByCode(Writer& w, const RunCounts::ByCode& byCode) {
    std::size_t sum = 0;
    w.StartObject();
    for (std::size_t code = 1; code < RunCounts::kResultCodes; ++code) {
        const std::string name = RefusalMark(static_cast<TBuchungsergebnis>(code)).Text();
        w.Key(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
        w.Uint64(byCode[code]);
        sum += byCode[code];
    }
    w.EndObject();
    return sum;
}

void Counts(Writer& w, const RunCounts& c) {
    w.StartObject();
    for (const NamedCount& named : kRunCountNames)
        Count(w, named.name, c.*named.member);
    RunCounts::ByCode refused{};
    for (std::size_t code = 1; code < RunCounts::kResultCodes; ++code)
        refused[code] = c.refusedByCode[code];
    Key(w, "refusedByCode");
    Count(w, "recordsRefused", ByCode(w, refused));
    // Refusals of this run and of earlier ones that still wait: an alert that keeps showing
    // them until they are cleared.
    Key(w, "refusalsWaiting");
    if (c.refusalsWaiting)
        ByCode(w, *c.refusalsWaiting);
    else
        w.Null();
    // Which records, and why: the marks in ZEITDAT keep only the code.
    Key(w, "refusals");
    w.StartArray();
    for (const Refusal& r : c.refusals) {
        w.StartObject();
        for (const auto& [name, text] :
             {std::pair<const char*, const std::string&>{"record", r.record},
              {"mark", r.mark},
              {"reason", r.reason}}) {
            Key(w, name);
            w.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
        }
        w.EndObject();
    }
    w.EndArray();
    Key(w, "quarantineWaiting");
    if (c.quarantineWaiting)
        w.Uint64(*c.quarantineWaiting);
    else
        w.Null();
    w.EndObject();
}

// The end of the last successful run as the summary at `path` tells it: its lastSuccess, or
// its own end when it is a success of an older program that did not carry one. Nothing when
// there is no summary, or one that cannot be read: monitoring then knows no success until the
// next one.
std::optional<std::string> PreviousSuccess(const std::optional<std::string>& path) {
    if (!path)
        return std::nullopt;
    try {
        const RegularFile file = RegularFile::OpenExistingToRead(*path, "Die Zusammenfassung");
        std::string error;
        const std::string text = file.valid() ? file.readAll(kMaxSummaryBytes, error) : "";
        rapidjson::Document document;
        if (!error.empty() || document.Parse(text.c_str()).HasParseError() || !document.IsObject())
            return std::nullopt;
        const auto last = document.FindMember("lastSuccess");
        if (last != document.MemberEnd())
            return last->value.IsString() ? std::optional<std::string>(last->value.GetString())
                                          : std::nullopt;
        const auto code = document.FindMember("exitCode");
        const auto end = document.FindMember("end");
        const auto dry = document.FindMember("dryRun");
        if (code != document.MemberEnd() && code->value.IsInt() && code->value.GetInt() == 0 &&
            end != document.MemberEnd() && end->value.IsString() &&
            !(dry != document.MemberEnd() && dry->value.IsTrue()))
            return std::string(end->value.GetString());
    } catch (const Exception&) {
    }
    return std::nullopt;
}

}  // namespace

RunSummary::RunSummary(RunSwitches switches)
    : switches_(std::move(switches)),
      start_(std::chrono::system_clock::now()),
      lastSuccess_(PreviousSuccess(switches_.summary)) {
    // The password must never reach the document, whatever the writer below does.
    switches_.pw.clear();
}

bool RunSummary::Succeeded(int exitCode) const {
    return exitCode == 0 && !switches_.dry && !switches_.check && !switches_.wartend;
}

std::string RunSummary::Json(int exitCode, const std::string& errorLine, bool temporary,
                             const RunCounts& counts) const {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    Key(w, "start");
    w.String(FormatIsoUtc(start_).c_str());
    const std::string end = FormatIsoUtc(std::chrono::system_clock::now());
    Key(w, "end");
    w.String(end.c_str());
    Key(w, "lastSuccess");
    if (Succeeded(exitCode))
        w.String(end.c_str());
    else if (lastSuccess_)
        w.String(lastSuccess_->c_str());
    else
        w.Null();
    Key(w, "dryRun");
    w.Bool(switches_.dry);
    Key(w, "switches");
    Switches(w, switches_);
    Key(w, "exitCode");
    w.Int(exitCode);
    Key(w, "error");
    if (errorLine.empty())
        w.Null();
    else
        w.String(errorLine.c_str(), static_cast<rapidjson::SizeType>(errorLine.size()));
    // Whether a failure may pass by itself (a service down, a lock, a time-out) or needs a
    // person; the exit code says the same (75 or 3), a stop and a busy database have their own.
    Key(w, "failure");
    if (exitCode == 0) {
        w.Null();
    } else {
        w.StartObject();
        Key(w, "temporary");
        w.Bool(temporary);
        w.EndObject();
    }
    Key(w, "counts");
    Counts(w, counts);
    Key(w, "quarantineFile");
    if (counts.quarantineFile.empty())
        w.Null();
    else
        w.String(counts.quarantineFile.c_str(),
                 static_cast<rapidjson::SizeType>(counts.quarantineFile.size()));
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

void RunSummary::WriteAtomically(const std::string& path, const std::string& json) {
    try {
        ReplaceFileAtomically(path, json);
    } catch (const Exception& e) {
        throw Exception("Die Zusammenfassung " + path + " ließ sich nicht schreiben: " + e.what());
    }
}

}  // namespace zs
