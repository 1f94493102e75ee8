#include "app/Program.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "app/CommandLine.h"
#include "app/RunSummary.h"
#include "app/Usage.h"
#include "config/CLocalIni.h"
#include "platform/Console.h"
#include "platform/Environment.h"
#include "platform/Errors.h"
#include "platform/HttpReplyLimit.h"
#include "platform/HttpTimeout.h"
#include "platform/Locale.h"
#include "platform/RunLock.h"
#include "platform/StopSignal.h"
#include "sync/ConfigurationCheck.h"
#include "sync/DMain.h"

#ifndef ZEITSYNC_VERSION
#define ZEITSYNC_VERSION "unbekannt"
#endif

namespace zs {
namespace {

// Exit code of a run that ended with the error line: a scheduler must see that it failed.
constexpr int kExitError = 3;
// Another run holds the database; this one did nothing.
constexpr int kExitBusy = 4;
// A run stopped by a signal ends with 128 and the signal's number, as a shell reports it.
constexpr int kExitSignalBase = 128;

std::string TypeNameOf(const std::exception& e) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? name.get() : typeid(e).name();
}

void Run(const RunSwitches& sw, std::unique_ptr<TdmMain>& dmMain) {
    dmMain = std::make_unique<TdmMain>();
    if (sw.v)
        dmMain->OnLogString = &TMyLog::Log2Console;
    if (sw.dry)
        dmMain->DryRun([](const std::string& line) { console::WriteLine(line); });
    dmMain->Initialize(sw.fid, sw.pw, sw.z, sw.oFertAbg);
    dmMain->ConnectToDB(sw.fnr);
    // The Firebird client has put its own handlers in place by now.
    StopSignal::Install();
    StopSignal::ThrowIfReceived();
    if (sw.s)
        dmMain->DoSyncData();
    StopSignal::ThrowIfReceived();
    if (sw.g)
        dmMain->DoGetData();
    dmMain->DryRunEnde();
}

// Everything a run needs that can be checked without the database or the service.
TLocalIni CheckedConfiguration(const RunSwitches& sw) {
    StallTimeoutFromEnvironment();
    ReplyLimitFromEnvironment();
    TLocalIni ini;
    ini.ReadConnectionInfo(sw.fnr);
    ini.CheckConnectionInfo();
    return ini;
}

// How a run ended: its exit code and the line that says why it failed (empty on success).
struct Outcome {
    int exitCode = 0;
    std::string errorLine;
};

Outcome LockedRun(const RunSwitches& sw, std::unique_ptr<TdmMain>& dmMain) {
    const TLocalIni ini = CheckedConfiguration(sw);
    const auto lock = RunLock::TryAcquire(ini.DatabaseIdentity());
    if (!lock)
        return {kExitBusy, "Ein anderer Lauf arbeitet schon mit der Datenbank " + ini.DataBase +
                               " (Sperre " + RunLock::PathFor(ini.DatabaseIdentity()) +
                               "); dieser Lauf hat nichts getan"};
    Run(sw, dmMain);
    return {};
}

Outcome Check(const RunSwitches& sw) {
    StallTimeoutFromEnvironment();
    ReplyLimitFromEnvironment();
    ConfigurationCheck check(sw.fid, sw.pw,
                             [](const std::string& line) { console::WriteLine(line); });
    if (check.Run(sw.fnr))
        return {};
    return {kExitError, "Exception: Die Prüfung der Einrichtung hat Fehler gefunden"};
}

// Runs the check or the job; every error ends here as the outcome's line.
Outcome Execute(const RunSwitches& sw, std::unique_ptr<TdmMain>& dmMain) {
    try {
        return sw.check ? Check(sw) : LockedRun(sw, dmMain);
    } catch (const EStopped& e) {
        return {kExitSignalBase + e.signalNumber(), e.typeName() + ": " + e.what()};
    } catch (const Error& e) {
        return {kExitError, e.typeName() + ": " + e.what()};
    } catch (const std::exception& e) {
        return {kExitError, TypeNameOf(e) + ": " + e.what()};
    }
}

// Prints the outcome's line and leaves the summary when asked; a summary that cannot be
// written fails an otherwise successful run, since monitoring would read an old one.
int Finish(const RunSwitches& sw, const RunSummary& summary, Outcome outcome,
           const RunCounts& counts) {
    if (!outcome.errorLine.empty())
        console::WriteLine(outcome.errorLine);
    if (!sw.summary)
        return outcome.exitCode;
    try {
        RunSummary::WriteAtomically(*sw.summary,
                                    summary.Json(outcome.exitCode, outcome.errorLine, counts));
    } catch (const Error& e) {
        console::WriteLine(e.typeName() + ": " + e.what());
        return outcome.exitCode == 0 ? kExitError : outcome.exitCode;
    }
    return outcome.exitCode;
}

}  // namespace

int RunProgram(int argc, char** argv) {
    locale::Initialize();
    StopSignal::Install();
    const RunSwitches sw = RunSwitches::From(CommandLine(argc, argv), GetEnv("ZEITSYNC_PASSWORD"));
    if (sw.help) {
        console::WriteLine("zeitsync " ZEITSYNC_VERSION);
        for (const char* line : kUsageLines)
            console::WriteLine(line);
        return 0;
    }
    if (sw.version) {
        console::WriteLine("zeitsync " ZEITSYNC_VERSION);
        return 0;
    }
    const RunSummary summary(sw);
    if (!sw.refusal.empty())
        return Finish(sw, summary, {sw.exitCode, sw.refusal}, RunCounts{});
    std::unique_ptr<TdmMain> dmMain;
    Outcome outcome = Execute(sw, dmMain);
    return Finish(sw, summary, std::move(outcome), dmMain ? dmMain->Counts : RunCounts{});
}

}  // namespace zs
