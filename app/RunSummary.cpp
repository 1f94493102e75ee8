#include "app/RunSummary.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <utility>

#include "booking/RefusalMark.h"
#include "platform/files/AtomicFile.h"
#include "platform/run/Errors.h"
#include "platform/text/DateTime.h"

namespace zs {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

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

}  // namespace

RunSummary::RunSummary(RunSwitches switches)
    : switches_(std::move(switches)), start_(std::chrono::system_clock::now()) {
    // The password must never reach the document, whatever the writer below does.
    switches_.pw.clear();
}

std::string RunSummary::Json(int exitCode, const std::string& errorLine, bool temporary,
                             const RunCounts& counts) const {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    Key(w, "start");
    w.String(FormatIsoUtc(start_).c_str());
    Key(w, "end");
    w.String(FormatIsoUtc(std::chrono::system_clock::now()).c_str());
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
