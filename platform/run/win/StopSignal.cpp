#include "platform/run/StopSignal.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <csignal>

namespace zs {
namespace {

// The first stop's thread watches the grace time; later ones only record.
void WatchGrace() {
    static std::atomic<bool> watching{false};
    if (watching.exchange(true))
        return;
    Sleep(static_cast<DWORD>(std::chrono::milliseconds(StopSignal::kGrace).count()));
    StopSignal::EndAfterGrace();
}

// Runs on a thread of its own; the run notices the flag at its next check, and the thread
// ends a run that has not ended when the grace time has passed. Returning TRUE keeps the
// default handler from ending the process before the run has unwound.
BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            StopSignal::Record(SIGINT);
            WatchGrace();
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            StopSignal::Record(SIGTERM);
            WatchGrace();
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void StopSignal::Install() {
    SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
}

}  // namespace zs
