#include "platform/StopSignal.h"

#include <csignal>

namespace zs {
namespace {

extern "C" void OnStopSignal(int signalNumber) {
    StopSignal::Record(signalNumber);
}

}  // namespace

void StopSignal::Install() {
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking wait returns early and the caller looks at the flag.
    action.sa_flags = 0;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace zs
