#include "platform/StopSignal.h"

#include <windows.h>

#include <csignal>

namespace zs {
namespace {

// Runs on a thread of its own; the run notices the flag at its next check. Returning TRUE
// keeps the default handler from ending the process before the run has unwound.
BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            StopSignal::Record(SIGINT);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            StopSignal::Record(SIGTERM);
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
