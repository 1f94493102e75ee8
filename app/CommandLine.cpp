#include "app/CommandLine.h"

#include "platform/IntegerText.h"
#include "platform/TextCodec.h"

namespace zs {
namespace {

bool IsSwitchChar(char c) {
    return c == '-' || c == '/';
}

bool IsAbsolutePath(std::string_view a) {
    return a.size() > 1 && a[0] == '/' && a.find('/', 1) != a.npos;
}

bool IsNegativeNumber(std::string_view a) {
    return a.size() > 1 && a[0] == '-' && a.find_first_not_of("0123456789", 1) == a.npos;
}

// A switch's number: blanks in front are read over, as the switches always did; anything
// else that is not a 32-bit integer makes the value malformed.
std::optional<std::int32_t> ParseInteger(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    return ParseInt32(text.substr(first));
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

CommandLine::CommandLine(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (!a.empty())
            args_.push_back(a);
}

CommandLine::CommandLine(int argc, char** argv)
    : CommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc)) {}

bool CommandLine::Flag(std::string_view name) const {
    for (const auto& a : args_)
        if (IsSwitchChar(a[0]) && AsciiEqualsNoCase(std::string_view(a).substr(1), name))
            return true;
    return false;
}

CommandLine::Found CommandLine::Find(std::string_view name, bool negativeNumber,
                                     bool absolutePath) const {
    for (std::size_t i = 0; i < args_.size(); ++i) {
        const std::string_view a = args_[i];
        if (!IsSwitchChar(a[0]) || !AsciiEqualsNoCase(a.substr(1, name.size()), name))
            continue;
        Found found;
        found.given = true;
        if (a.size() > 1 + name.size()) {
            std::string_view rest = a.substr(1 + name.size());
            if (rest.front() == ':')
                rest.remove_prefix(1);
            found.value = std::string(rest);
        } else if (i + 1 < args_.size()) {
            const std::string& next = args_[i + 1];
            if (!IsSwitchChar(next[0]) || (negativeNumber && IsNegativeNumber(next)) ||
                (absolutePath && IsAbsolutePath(next)))
                found.value = next;
            else
                found.nextSwitch = next;
        }
        return found;
    }
    return {};
}

std::string CommandLine::Value(std::string_view name) const {
    return Find(name).value.value_or("");
}

namespace {

// The first refusal counts: it is the one the run reports.
void Refuse(RunSwitches& r, std::string line, int code) {
    if (r.refusal.empty()) {
        r.refusal = std::move(line);
        r.exitCode = code;
    }
}

// A firm id or connection number that is not a number must never fall back to a default: the
// times would land in another firm's database.
void ReadFirmAndPassword(RunSwitches& r, const CommandLine::Found& fid,
                         const CommandLine::Found& pw,
                         const std::optional<std::string>& passwordFromEnvironment) {
    if (fid.value && !ParseInteger(*fid.value))
        Refuse(r,
               "FirmenID (Parameter fid) ungültig: " + Quoted(*fid.value) + " ist keine ganze Zahl",
               1);
    r.fid = fid.value ? ParseInteger(*fid.value).value_or(0) : 0;
    if (r.fid == 0)
        Refuse(r, "FirmenID (Parameter fid) fehlt", 1);

    if (!pw.nextSwitch.empty())
        Refuse(r,
               "Passwort (Parameter pw) ungültig: auf -pw folgt der Schalter " +
                   Quoted(pw.nextSwitch) +
                   "; ein Passwort, das mit - oder / beginnt, als -pw:Passwort angeben",
               2);
    r.pw = pw.given ? pw.value.value_or("") : passwordFromEnvironment.value_or("");
    if (r.pw.empty())
        Refuse(r, "Passwort (Parameter pw) fehlt", 2);
}

void ReadConnectionAndSummary(RunSwitches& r, const CommandLine::Found& fnr,
                              const CommandLine::Found& summary) {
    if (fnr.given && !fnr.value)
        Refuse(r, "Exception: Parameter fnr ohne Wert (eine Verbindungsnummer aus firmen.ini)", 3);
    else if (fnr.value && !ParseInteger(*fnr.value))
        Refuse(r,
               "Exception: Parameter fnr ungültig: " + Quoted(*fnr.value) + " ist keine ganze Zahl",
               3);
    r.fnr = fnr.value ? ParseInteger(*fnr.value).value_or(1) : 1;

    if (summary.given && summary.value.value_or("").empty())
        Refuse(r,
               "Exception: Parameter summary ohne Wert (die Datei für die Zusammenfassung des "
               "Laufs)",
               3);
    r.summary = summary.value;
}

void ReadLog(RunSwitches& r, const CommandLine::Found& log) {
    if (log.given && log.value.value_or("").empty())
        Refuse(r, "Exception: Parameter --log ohne Wert (die Protokolldatei)", 3);
    r.log = log.value;
}

void RefuseConflicts(RunSwitches& r) {
    if (r.check && (r.s || r.g || r.z))
        Refuse(r,
               "Exception: -check prüft nur die Einrichtung; -s, -g und -z nicht zusammen mit "
               "-check angeben",
               3);
    if (r.check && r.dry)
        Refuse(r,
               "Exception: -check prüft nur die Einrichtung und ändert nichts; -dry nicht "
               "zusammen mit -check angeben",
               3);
}

}  // namespace

RunSwitches RunSwitches::From(const CommandLine& commandLine,
                              const std::optional<std::string>& passwordFromEnvironment) {
    RunSwitches r;
    r.help = commandLine.Flag("h") || commandLine.Flag("?") || commandLine.Flag("-help");
    r.version = commandLine.Flag("-version");
    r.s = commandLine.Flag("s");
    r.g = commandLine.Flag("g");
    r.v = commandLine.Flag("v");
    r.z = commandLine.Flag("z");
    r.oFertAbg = commandLine.Flag("oFertAbg");
    r.check = commandLine.Flag("check") || commandLine.Flag("-check");
    r.dry = commandLine.Flag("dry") || commandLine.Flag("-dry-run");
    // Refused in this order: firm id, password, connection number, summary, log, conflicts.
    ReadFirmAndPassword(r, commandLine.Find("fid", true), commandLine.Find("pw"),
                        passwordFromEnvironment);
    ReadConnectionAndSummary(r, commandLine.Find("fnr", true),
                             commandLine.Find("summary", false, true));
    ReadLog(r, commandLine.Find("-log", false, true));
    RefuseConflicts(r);
    return r;
}

}  // namespace zs
