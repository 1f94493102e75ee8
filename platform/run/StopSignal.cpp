#include "platform/run/StopSignal.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

#include "platform/run/ExitCode.h"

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
#ifdef SIGHUP
        case SIGHUP:
            return "SIGHUP";
#endif
        default:
            return "Signal " + std::to_string(signalNumber);
    }
}

// Never destroyed: the grace end may use it on its own thread while the process ends.
struct GraceEnd {
    std::mutex mutex;
    std::function<void(int)> lastWords;
    bool finishing = false;
};

GraceEnd& Grace() {
    static GraceEnd* const grace = new GraceEnd;
    return *grace;
}

}  // namespace

void StopSignal::AtGraceEnd(std::function<void(int signalNumber)> lastWords) {
    const std::lock_guard lock(Grace().mutex);
    Grace().lastWords = std::move(lastWords);
}

void StopSignal::Finishing() {
    const std::lock_guard lock(Grace().mutex);
    Grace().finishing = true;
}

void StopSignal::EndAfterGrace() {
    const std::lock_guard lock(Grace().mutex);
    if (Grace().finishing)
        return;
    const int signalNumber = Received();
    try {
        if (Grace().lastWords)
            Grace().lastWords(signalNumber);
    } catch (...) {
        // The process ends all the same.
    }
    std::_Exit(Code(StoppedBy(signalNumber)));
}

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
