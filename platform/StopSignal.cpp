#include "platform/StopSignal.h"

#include <atomic>
#include <csignal>
#include <string>

namespace zs {
namespace {

// Set from a signal handler (POSIX) or from the console's control thread (Windows): a
// lock-free atomic is safe in both.
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free);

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

void StopSignal::Record(int signalNumber) noexcept {
    int none = 0;
    received.compare_exchange_strong(none, signalNumber);
}

int StopSignal::Received() noexcept {
    return received.load();
}

void StopSignal::ThrowIfReceived() {
    if (const int s = Received(); s != 0)
        throw EStopped(s);
}

EStopped::EStopped(int signalNumber)
    : Error("EStopped", "Lauf durch " + SignalName(signalNumber) + " abgebrochen"),
      signalNumber_(signalNumber) {}

}  // namespace zs
