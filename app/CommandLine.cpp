#include "app/CommandLine.h"

#include "config/CLocalIni.h"
#include "platform/run/Environment.h"
#include "platform/run/ErrorLine.h"
#include "platform/text/IntegerText.h"
#include "platform/text/TextCodec.h"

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

constexpr const char* kSeeHelp = "die Schalter nennt zeitsync --help";

// A firm id missing in a run that systemd started (it sets INVOCATION_ID for every unit) is
// one missing in the units' settings file, which passes it as -fid ${FIRMEN_ID}: the switch
// then stands without a value, and the admin looks at the file, not at the command line.
std::string MissingFirmHint() {
    const std::string dir = TLocalIni::ConfigDirectory();
    if (dir.empty() || GetEnv("INVOCATION_ID").value_or("").empty())
        return {};
    return "läuft zeitsync als Dienst (zeitsync.service, zeitsync-check.service), FIRMEN_ID in " +
           dir + "/zeitsync.env setzen";
}

}  // namespace

CommandLine::CommandLine(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (!a.empty())
            args_.push_back(a);
    read_.assign(args_.size(), false);
}

CommandLine::CommandLine(int argc, char** argv)
    : CommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc)) {}

bool CommandLine::Flag(std::string_view name) const {
    bool found = false;
    for (std::size_t i = 0; i < args_.size(); ++i) {
        const std::string& a = args_[i];
        if (IsSwitchChar(a[0]) && AsciiEqualsNoCase(std::string_view(a).substr(1), name)) {
            read_[i] = true;
            found = true;
        }
    }
    return found;
}

CommandLine::Found CommandLine::Read(std::size_t i, std::string_view name, bool negativeNumber,
                                     bool absolutePath) const {
    const std::string_view a = args_[i];
    Found found;
    found.given = true;
    read_[i] = true;
    if (a.size() > 1 + name.size()) {
        std::string_view rest = a.substr(1 + name.size());
        if (rest.front() == ':')
            rest.remove_prefix(1);
        found.value = std::string(rest);
    } else if (i + 1 < args_.size()) {
        const std::string& next = args_[i + 1];
        if (!IsSwitchChar(next[0]) || (negativeNumber && IsNegativeNumber(next)) ||
            (absolutePath && IsAbsolutePath(next))) {
            found.value = next;
            read_[i + 1] = true;
        } else {
            found.nextSwitch = next;
        }
    }
    return found;
}

CommandLine::Found CommandLine::Find(std::string_view name, bool negativeNumber,
                                     bool absolutePath) const {
    std::optional<Found> first;
    for (std::size_t i = 0; i < args_.size(); ++i) {
        const std::string_view a = args_[i];
        if (!IsSwitchChar(a[0]) || !AsciiEqualsNoCase(a.substr(1, name.size()), name))
            continue;
        // A repeated switch is read as well, value and all, so that its value is not taken
        // for an unknown argument; the first one still decides.
        Found found = Read(i, name, negativeNumber, absolutePath);
        if (!first)
            first = std::move(found);
    }
    return first.value_or(Found{});
}

std::string CommandLine::Value(std::string_view name) const {
    return Find(name).value.value_or("");
}

bool CommandLine::Empty() const {
    return args_.empty();
}

std::vector<std::string> CommandLine::Unread() const {
    std::vector<std::string> unread;
    for (std::size_t i = 0; i < args_.size(); ++i)
        if (!read_[i])
            unread.push_back(args_[i]);
    return unread;
}

namespace {

// The first refusal counts: it is the one the run reports.
void Refuse(RunSwitches& r, std::string line, ExitCode code, std::string hint = {}) {
    if (r.refusal.empty()) {
        r.refusal = std::move(line);
        r.refusalHint = std::move(hint);
        r.exitCode = code;
    }
}

// A firm id or connection number that is not a number must never fall back to a default: the
// times would land in another firm's database.
void ReadFirmAndPassword(RunSwitches& r, const CommandLine::Found& fid,
                         const CommandLine::Found& pw,
                         const std::optional<std::string>& passwordFromEnvironment,
                         const std::string& passwordProblem) {
    if (fid.value && !ParseInteger(*fid.value))
        Refuse(r,
               "FirmenID (Parameter fid) ungültig: " + Quoted(*fid.value) + " ist keine ganze Zahl",
               ExitCode::FirmIdMissing);
    r.fid = fid.value ? ParseInteger(*fid.value).value_or(0) : 0;
    // The service knows firms by positive ids only; a negative one would be sent as it is.
    if (r.fid < 0)
        Refuse(
            r,
            "FirmenID (Parameter fid) ungültig: " + Quoted(*fid.value) + " ist keine positive Zahl",
            ExitCode::FirmIdMissing);
    if (r.fid == 0)
        Refuse(r, "FirmenID (Parameter fid) fehlt", ExitCode::FirmIdMissing,
               fid.value ? std::string() : MissingFirmHint());

    if (!pw.nextSwitch.empty())
        Refuse(r,
               "Passwort (Parameter pw) ungültig: auf -pw folgt der Schalter " +
                   Quoted(pw.nextSwitch) +
                   "; ein Passwort, das mit - oder / beginnt, als -pw:Passwort angeben",
               ExitCode::PasswordMissing);
    r.pw = pw.given ? pw.value.value_or("") : passwordFromEnvironment.value_or("");
    if (!pw.given && r.pw.empty() && !passwordProblem.empty())
        Refuse(r, "Passwort (Parameter pw) fehlt: " + passwordProblem, ExitCode::PasswordMissing);
    if (r.pw.empty())
        Refuse(r, "Passwort (Parameter pw) fehlt", ExitCode::PasswordMissing);
}

void ReadFirm(RunSwitches& r, const CommandLine::Found& fid, const CommandLine::Found& pw,
              const std::optional<std::string>& passwordFromEnvironment,
              const std::string& passwordProblem) {
    // -wartend does not talk to the service: no password is needed, one given is not used.
    if (!r.wartend) {
        ReadFirmAndPassword(r, fid, pw, passwordFromEnvironment, passwordProblem);
        return;
    }
    ReadFirmAndPassword(r, fid, pw, std::string("-"), {});
    r.pw.clear();
}

// The value of a switch that names a file; refused when the switch stands without one.
std::optional<std::string> FileValue(RunSwitches& r, const CommandLine::Found& found,
                                     const std::string& name, const std::string& what) {
    if (found.given && found.value.value_or("").empty())
        Refuse(r, ErrorLine("Exception", "Parameter " + name + " ohne Wert (" + what + ")"),
               ExitCode::Failed);
    return found.value;
}

void ReadConnectionAndSummary(RunSwitches& r, const CommandLine::Found& fnr,
                              const CommandLine::Found& summary) {
    if (fnr.given && !fnr.value)
        Refuse(r,
               ErrorLine("Exception",
                         "Parameter fnr ohne Wert (eine Verbindungsnummer aus firmen.ini)"),
               ExitCode::Failed);
    else if (fnr.value && !ParseInteger(*fnr.value))
        Refuse(r,
               ErrorLine("Exception",
                         "Parameter fnr ungültig: " + Quoted(*fnr.value) + " ist keine ganze Zahl"),
               ExitCode::Failed);
    r.fnr = fnr.value ? ParseInteger(*fnr.value).value_or(1) : 1;

    r.summary = FileValue(r, summary, "summary", "die Datei für die Zusammenfassung des Laufs");
}

// A mistyped switch must not let the run go ahead without it: "-dryrun -g -z" meant a dry
// run, and ran for real.
void RefuseUnread(RunSwitches& r, const std::vector<std::string>& unread) {
    if (unread.empty())
        return;
    std::string named;
    for (const auto& a : unread)
        named += (named.empty() ? "" : ", ") + Quoted(a);
    Refuse(
        r,
        ErrorLine("Exception",
                  (unread.size() == 1 ? "unbekanntes Argument " : "unbekannte Argumente ") + named),
        ExitCode::Failed, kSeeHelp);
}

void RefuseConflicts(RunSwitches& r) {
    if (r.check && (r.s || r.g || r.z))
        Refuse(r,
               ErrorLine("Exception",
                         "-check prüft nur die Einrichtung; -s, -g und -z nicht zusammen mit "
                         "-check angeben"),
               ExitCode::Failed);
    if (r.check && r.dry)
        Refuse(r,
               ErrorLine("Exception",
                         "-check prüft nur die Einrichtung und ändert nichts; -dry nicht "
                         "zusammen mit -check angeben"),
               ExitCode::Failed);
    if (r.wartend && (r.s || r.g || r.z || r.check || r.dry))
        Refuse(r,
               ErrorLine("Exception",
                         "-wartend listet nur, was wartet, und ändert nichts; -s, -g, -z, "
                         "-check und -dry nicht zusammen mit -wartend angeben"),
               ExitCode::Failed);
}

}  // namespace

RunSwitches RunSwitches::From(const CommandLine& commandLine,
                              const std::optional<std::string>& passwordFromEnvironment,
                              const std::string& passwordProblem) {
    RunSwitches r;
    // Each asked on its own: every spelling given must count as read.
    const bool h = commandLine.Flag("h");
    const bool question = commandLine.Flag("?");
    const bool help = commandLine.Flag("-help");
    r.help = h || question || help;
    r.version = commandLine.Flag("-version");
    r.s = commandLine.Flag("s");
    r.g = commandLine.Flag("g");
    r.v = commandLine.Flag("v");
    r.z = commandLine.Flag("z");
    r.oFertAbg = commandLine.Flag("oFertAbg");
    const bool check = commandLine.Flag("check");
    const bool longCheck = commandLine.Flag("-check");
    r.check = check || longCheck;
    const bool dry = commandLine.Flag("dry");
    const bool longDry = commandLine.Flag("-dry-run");
    r.dry = dry || longDry;
    const bool wartend = commandLine.Flag("wartend");
    const bool longWartend = commandLine.Flag("-wartend");
    r.wartend = wartend || longWartend;
    // Refused in this order: unknown arguments (a mistyped switch explains what follows), firm
    // id, password, connection number, summary, configuration file, log, conflicts.
    const CommandLine::Found fid = commandLine.Find("fid", true);
    const CommandLine::Found pw = commandLine.Find("pw");
    const CommandLine::Found fnr = commandLine.Find("fnr", true);
    const CommandLine::Found summary = commandLine.Find("summary", false, true);
    // --config, and -config or /config as the other long switches are written too.
    const CommandLine::Found longConfig = commandLine.Find("-config", false, true);
    const CommandLine::Found shortConfig = commandLine.Find("config", false, true);
    const CommandLine::Found& config = longConfig.given ? longConfig : shortConfig;
    const CommandLine::Found log = commandLine.Find("-log", false, true);
    RefuseUnread(r, commandLine.Unread());
    if (commandLine.Empty())
        Refuse(r, "FirmenID (Parameter fid) fehlt", ExitCode::FirmIdMissing, kSeeHelp);
    ReadFirm(r, fid, pw, passwordFromEnvironment, passwordProblem);
    ReadConnectionAndSummary(r, fnr, summary);
    r.config = FileValue(r, config, "--config", "die Datei firmen.ini, die gelesen werden soll");
    r.log = FileValue(r, log, "--log", "die Protokolldatei");
    RefuseConflicts(r);
    return r;
}

}  // namespace zs
