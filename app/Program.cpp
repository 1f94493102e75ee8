#include "app/Program.h"

#include <atomic>
#include <memory>
#include <optional>

#include "app/CommandLine.h"
#include "app/MetricsTextfile.h"
#include "app/PasswordSource.h"
#include "app/RunSummary.h"
#include "app/Usage.h"
#include "config/CLocalIni.h"
#include "platform/files/RunLock.h"
#include "platform/files/StateDirectory.h"
#include "platform/run/Console.h"
#include "platform/run/ErrorLine.h"
#include "platform/run/Errors.h"
#include "platform/run/ExitCode.h"
#include "platform/run/Failure.h"
#include "platform/run/Settings.h"
#include "platform/run/StopSignal.h"
#include "platform/text/Locale.h"
#include "sync/DMain.h"
#include "sync/check/ConfigurationCheck.h"
#include "sync/dryrun/ScratchDatabase.h"
#include "sync/log/LogFile.h"
#include "sync/log/MyLog.h"
#include "sync/waiting/WaitingList.h"

#ifndef ZEITSYNC_VERSION
#define ZEITSYNC_VERSION "unbekannt"
#endif

namespace zs {
namespace {

// How a run ended: its exit code, the line that says why it failed (empty on success), on the
// line after what to do about it, and whether the failure may pass by itself.
struct Outcome {
    ExitCode exitCode = ExitCode::Done;
    std::string errorLine;
    std::string hint;
    bool temporary = false;
};

// A failure that ends the run before it starts: switches, settings, the log file.
Outcome Refused(ExitCode exitCode, std::string line, std::string hint = {}) {
    return {exitCode, std::move(line), std::move(hint), false};
}

// Another run holds a lock of this one's database; thrown where the run finds out.
struct RunBusy {
    std::string line;
};

// The line of a run that found `identity` locked: a holder of another account is named, for
// it is no run of this account that will end soon.
std::string BusyLine(const std::string& database, const std::string& identity) {
    const std::string lockPath = RunLock::PathFor(identity);
    if (const std::string holder = RunLock::ForeignHolder(identity); !holder.empty())
        return "Die Sperre " + lockPath + " der Datenbank " + database +
               " hält ein Prozess eines anderen Kontos, " + holder +
               "; dieser Lauf hat nichts getan";
    return "Ein anderer Lauf arbeitet schon mit der Datenbank " + database + " (Sperre " +
           lockPath + "); dieser Lauf hat nichts getan";
}

RunLock Lock(const std::string& database, const std::string& identity) {
    auto lock = RunLock::TryAcquire(identity);
    if (!lock)
        throw RunBusy{BusyLine(database, identity)};
    return std::move(*lock);
}

// Everything a run needs that can be checked without the database or the service.
TLocalIni CheckedConfiguration(const RunSwitches& sw) {
    TLocalIni ini = sw.config ? TLocalIni::Chosen(*sw.config) : TLocalIni();
    ini.ReadConnectionInfo(sw.fnr);
    ini.CheckConnectionInfo();
    // What a download sets aside goes there: a directory others could empty is refused
    // before anything is fetched.
    if (sw.g)
        StateDirectory::Check();
    return ini;
}

// Where the run's lines go: the console, and with --log each line also into the log file, with
// its time stamp. Progress lines reach the console only with -v.
struct RunOutput {
    bool verbose = false;
    LogFile* log = nullptr;

    bool takesProgress() const { return verbose || log != nullptr; }
    void Progress(const std::string& message) const {
        if (verbose)
            console::WriteLine(TMyLog::Stamped(message));
        if (log != nullptr)
            log->WriteStamped(message);
    }
    void Line(const std::string& line) const {
        console::WriteLine(line);
        if (log != nullptr)
            log->WriteStamped(line);
    }
};

// The run proper. `counts` is published for the grace end of a stop, which may read it from
// its own thread.
void Run(const RunSwitches& sw, const TLocalIni& ini, std::unique_ptr<TdmMain>& dmMain,
         std::atomic<const RunCounts*>& counts, const RunOutput& out) {
    dmMain = std::make_unique<TdmMain>();
    counts.store(&dmMain->Counts);
    if (out.takesProgress())
        dmMain->OnLogString = [out](const std::string& message) { out.Progress(message); };
    // A dry run's report names its refusals already.
    if (sw.dry)
        dmMain->DryRun([out](const std::string& line) { out.Line(line); });
    else
        dmMain->OnRefusal = [out](const std::string& line) { out.Line(line); };
    dmMain->Initialize(sw.fid, sw.pw, sw.z, sw.oFertAbg);
    dmMain->ConnectToDB(ini);
    // The Firebird client has put its own handlers in place by now.
    StopSignal::Install();
    // Two names of one server database ("localhost", "127.0.0.1") lock different files; what
    // the server reports about the database is the same for both.
    std::optional<RunLock> reported;
    if (!dmMain->ReportedDatabase().empty())
        reported = Lock(ini.DataBase + " (dieselbe Datenbank unter anderem Namen)",
                        dmMain->ReportedDatabase());
    StopSignal::ThrowIfReceived();
    if (sw.s)
        dmMain->DoSyncData();
    StopSignal::ThrowIfReceived();
    if (sw.g)
        dmMain->DoGetData();
    dmMain->DryRunEnde();
}

// A failed run's outcome: a failure that passes by itself ends with an exit code of its own, so
// that a scheduler does not call for somebody at every outage.
Outcome FailedWith(std::string errorLine, std::string hint, bool temporary) {
    return {temporary ? ExitCode::TemporaryFailure : ExitCode::Failed, std::move(errorLine),
            std::move(hint), temporary};
}

// Runs `work`; every error ends here as the outcome's line. An error that follows a stop
// signal (a lock wait that ended in a time-out) is the stop's.
template <typename Work>
Outcome Catching(Work&& work) {
    const auto stopped = [] {
        const EStopped e(StopSignal::Received());
        return Outcome{StoppedBy(e.signalNumber()), ErrorLine(e), {}, true};
    };
    try {
        return work();
    } catch (const RunBusy& busy) {
        return {ExitCode::Busy, busy.line, {}, true};
    } catch (const Error& e) {
        if (StopSignal::Received() != 0)
            return stopped();
        return FailedWith(ErrorLine(e), e.hint(), IsTemporaryFailure(e));
    } catch (const std::exception& e) {
        if (StopSignal::Received() != 0)
            return stopped();
        return FailedWith(ErrorLine(e), {}, IsTemporaryFailure(e));
    }
}

Outcome LockedRun(const RunSwitches& sw, std::unique_ptr<TdmMain>& dmMain,
                  std::atomic<const RunCounts*>& counts, const RunOutput& out) {
    const TLocalIni ini = CheckedConfiguration(sw);
    const RunLock lock = Lock(ini.DataBase, ini.DatabaseIdentity());
    ScratchDatabase::RemoveAbandoned();
    bool connectionLost = false;
    Outcome outcome = Catching([&] {
        try {
            Run(sw, ini, dmMain, counts, out);
        } catch (const EFirebirdError& e) {
            connectionLost = e.fault() == DatabaseFault::ConnectionLost;
            throw;
        }
        return Outcome{};
    });
    // What still waits for somebody, counted after every run that reached the database, also
    // one that failed on it, so that a refusal shows in every summary until it is cleared.
    if (dmMain && !dmMain->ReportedDatabase().empty() && outcome.exitCode != ExitCode::Busy &&
        StopSignal::Received() == 0)
        dmMain->CountRefusalsWaiting(!connectionLost);
    return outcome;
}

Outcome Check(const RunSwitches& sw, const RunOutput& out) {
    ConfigurationCheck check(
        sw.fid, sw.pw, [out](const std::string& line) { out.Line(line); }, sw.config.value_or(""));
    if (check.Run(sw.fnr))
        return {};
    return Refused(ExitCode::Failed,
                   ErrorLine("Exception", "Die Prüfung der Einrichtung hat Fehler gefunden"));
}

// -wartend: reads the quarantine file and the database, changes nothing, asks no service.
Outcome Waiting(const RunSwitches& sw, const RunOutput& out) {
    WaitingList list(
        sw.fid, [out](const std::string& line) { out.Line(line); }, sw.config.value_or(""));
    list.Write(sw.fnr);
    return {};
}

void WriteOutcome(const Outcome& outcome, const RunOutput& out) {
    if (!outcome.errorLine.empty())
        out.Line(outcome.errorLine);
    if (!outcome.hint.empty())
        out.Line(HintLine(outcome.hint));
}

// The summary (-summary) and the metrics file (ZEITSYNC_TEXTFILE), where asked for. The
// metrics follow the scheduled runs only: a check, a listing or a dry run leaves them alone.
void LeaveForMonitoring(const RunSwitches& sw, const std::string& json) {
    if (sw.summary)
        RunSummary::WriteAtomically(*sw.summary, json);
    if (const auto textfile = Settings::Text(Setting::Textfile);
        textfile && !sw.check && !sw.wartend && !sw.dry)
        MetricsTextfile::Write(*textfile, json);
}

bool MonitoringAsked(const RunSwitches& sw) {
    return sw.summary || Settings::IsSet(Setting::Textfile);
}

// Prints the outcome's lines and leaves the summary when asked; a summary that cannot be
// written fails an otherwise successful run, since monitoring would read an old one.
ExitCode Finish(const RunSwitches& sw, const RunSummary& summary, const Outcome& outcome,
                const RunCounts& counts, const RunOutput& out) {
    // From here on a stop ends nothing: the run is ending.
    StopSignal::Finishing();
    WriteOutcome(outcome, out);
    if (!MonitoringAsked(sw))
        return outcome.exitCode;
    try {
        LeaveForMonitoring(
            sw, summary.Json(Code(outcome.exitCode), outcome.errorLine, outcome.temporary, counts));
    } catch (const Error& e) {
        out.Line(ErrorLine(e));
        // Nor does a summary that cannot be written pass by itself.
        return outcome.exitCode == ExitCode::Done || outcome.exitCode == ExitCode::TemporaryFailure
                   ? ExitCode::Failed
                   : outcome.exitCode;
    }
    return outcome.exitCode;
}

// A stopped run that has not ended when the grace time is over (a database server that no
// longer answers) leaves the lines and the summary it would have left.
void SayLastWords(const RunSwitches& sw, const RunSummary& summary,
                  const std::atomic<const RunCounts*>& counts, int signalNumber,
                  const RunOutput& out) {
    const EStopped stopped(signalNumber);
    const Outcome outcome{StoppedBy(signalNumber), ErrorLine(stopped),
                          "Der Lauf wartete noch (auf die Datenbank oder den Dienst) und wurde " +
                              std::to_string(StopSignal::kGrace.count()) +
                              " s nach dem Signal beendet; jede Arbeitseinheit ist ganz oder "
                              "gar nicht gespeichert",
                          true};
    WriteOutcome(outcome, out);
    if (MonitoringAsked(sw)) {
        const RunCounts* published = counts.load();
        LeaveForMonitoring(
            sw, summary.Json(Code(outcome.exitCode), outcome.errorLine, outcome.temporary,
                             published != nullptr ? published->Progress() : RunCounts{}));
    }
}

// `warning`: a line about the password file for the run to show.
RunSwitches ReadSwitches(int argc, char** argv, std::string& warning) {
    const CommandLine commandLine(argc, argv);
    // The password file is read only when it is needed, so that one -pw makes it irrelevant.
    if (commandLine.Find("pw").given)
        return RunSwitches::From(commandLine);
    const EnvironmentPassword password = PasswordFromEnvironment();
    warning = password.warning;
    return RunSwitches::From(commandLine, password.value, password.problem);
}

}  // namespace

// The settings are read once, here; a malformed one is reported after the switches' refusals
// and the log file, before anything else is touched.
int RunProgram(int argc, char** argv) {
    locale::Initialize();
    StopSignal::Install();
    Settings::Load();
    std::string passwordWarning;
    const RunSwitches sw = ReadSwitches(argc, argv, passwordWarning);
    if (sw.help) {
        console::WriteLine("zeitsync " ZEITSYNC_VERSION);
        for (const char* line : kUsageLines)
            console::WriteLine(line);
        return Code(ExitCode::Done);
    }
    if (sw.version) {
        console::WriteLine("zeitsync " ZEITSYNC_VERSION);
        return Code(ExitCode::Done);
    }
    const RunSummary summary(sw);
    // The log opens before anything else is touched; refused switches still reach it.
    std::optional<LogFile> log;
    std::string logError;
    if (sw.log) {
        try {
            log.emplace(*sw.log);
        } catch (const Error& e) {
            logError = ErrorLine(e);
        }
    }
    const RunOutput out{sw.v, log ? &*log : nullptr};
    for (const std::string& warning : {log ? log->warning() : std::string(), passwordWarning})
        if (!warning.empty())
            out.Line(warning);
    // A stop while the switches and the password file were read ends the run as a stop.
    if (const int signalNumber = StopSignal::Received(); signalNumber != 0) {
        const EStopped stopped(signalNumber);
        return Code(Finish(sw, summary, {StoppedBy(signalNumber), ErrorLine(stopped), {}, true},
                           RunCounts{}, out));
    }
    if (!sw.refusal.empty()) {
        if (!logError.empty())
            console::WriteLine(logError);
        return Code(Finish(sw, summary, Refused(sw.exitCode, sw.refusal, sw.refusalHint),
                           RunCounts{}, out));
    }
    if (!logError.empty())
        return Code(Finish(sw, summary, Refused(ExitCode::Failed, logError), RunCounts{}, out));
    try {
        Settings::Check();
    } catch (const Error& e) {
        return Code(Finish(sw, summary, Refused(ExitCode::Failed, ErrorLine(e)), RunCounts{}, out));
    }
    std::atomic<const RunCounts*> counts{nullptr};
    StopSignal::AtGraceEnd(
        [&](int signalNumber) { SayLastWords(sw, summary, counts, signalNumber, out); });
    std::unique_ptr<TdmMain> dmMain;
    const Outcome outcome = sw.check ? Catching([&] { return Check(sw, out); })
                            : sw.wartend
                                ? Catching([&] { return Waiting(sw, out); })
                                : Catching([&] { return LockedRun(sw, dmMain, counts, out); });
    return Code(Finish(sw, summary, outcome, dmMain ? dmMain->Counts : RunCounts{}, out));
}

}  // namespace zs
