#include "platform/run/StopSignal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

namespace zs {
namespace {

// The handler's way to wake the grace watch: one byte into a pipe, which is safe in a signal
// handler. -1 until the watch runs.
int wakeWatch = -1;

extern "C" void OnStopSignal(int signalNumber) {
    const int savedErrno = errno;
    StopSignal::Record(signalNumber);
    if (wakeWatch >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = write(wakeWatch, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

void StopSignal::Install() {
    // The watch waits on its own thread, so that a run blocked inside the Firebird client,
    // which keeps waiting through signals, is still ended.
    static const bool watching = [] {
        int pipe[2];
        if (pipe2(pipe, O_CLOEXEC) != 0)
            return false;
        fcntl(pipe[1], F_SETFL, O_NONBLOCK);
        std::thread([readEnd = pipe[0]] {
            char byte = 0;
            while (read(readEnd, &byte, 1) < 0 && errno == EINTR) {
            }
            std::this_thread::sleep_for(kGrace);
            EndAfterGrace();
        }).detach();
        wakeWatch = pipe[1];
        return true;
    }();
    (void)watching;

    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking wait returns early and the caller looks at the flag.
    action.sa_flags = 0;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // A closed terminal or session, or an admin's "kill -HUP": the same orderly stop.
    sigaction(SIGHUP, &action, nullptr);
}

}  // namespace zs
