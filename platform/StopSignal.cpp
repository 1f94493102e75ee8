#include "platform/StopSignal.h"

#include <csignal>
#include <cstring>
#include <string>

namespace zs {
namespace {

volatile std::sig_atomic_t received = 0;

extern "C" void OnStopSignal(int signalNumber) {
    if (received == 0)
        received = signalNumber;
}

std::string SignalName(int signalNumber) {
    switch (signalNumber) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        default:
            return "Signal " + std::to_string(signalNumber);
    }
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

int StopSignal::Received() noexcept {
    return received;
}

void StopSignal::ThrowIfReceived() {
    if (const int s = Received(); s != 0)
        throw EStopped(s);
}

EStopped::EStopped(int signalNumber)
    : Error("EStopped", "Lauf durch " + SignalName(signalNumber) + " abgebrochen"),
      signalNumber_(signalNumber) {}

}  // namespace zs
