#pragma once

#include <chrono>
#include <functional>

#include "platform/run/Errors.h"

namespace zs {

/// A stop asked for by SIGTERM, SIGINT or SIGHUP (a scheduler's time limit, a service stop,
/// Ctrl-C, a closed terminal).
/// The handler only records the signal; a request that waits aborts within about a second,
/// and the loops over records stop before their next record. A run that has not ended when
/// the grace time has passed (it waits for a database server that no longer answers) is ended
/// there, after its last words. On Windows the console's Ctrl-C and Ctrl-Break count as
/// SIGINT, closing the console, log-off and shutdown as SIGTERM.
class StopSignal {
  public:
    /// Installs the handlers. On its first attachment the Firebird client puts its own in place,
    /// which shut its connections down and swallow the signal; the run installs these again
    /// after that attachment, so that a stop unwinds the run and detaches cleanly.
    static void Install();
    /// Records a stop; called only by the handlers, so it does nothing but store the number.
    static void Record(int signalNumber) noexcept;
    /// The signal that asked for the stop; 0 when none did.
    static int Received() noexcept;
    /// Raises EStopped when a stop was asked for.
    static void ThrowIfReceived();

    /// How long a stopped run may take to end by itself.
    static constexpr std::chrono::seconds kGrace{5};
    /// What is done when a stop's grace time has passed and the run has not ended: leave what
    /// can be left (the error line, the run summary). The process then ends with 128 and the
    /// signal's number; every unit of work commits or rolls back as a whole, so ending the
    /// process there loses nothing that was stored.
    static void AtGraceEnd(std::function<void(int signalNumber)> lastWords);
    /// The run is ending by itself: from now on a stop's grace time ends nothing. When the
    /// grace end is saying its last words, waits for them (the process then ends there).
    static void Finishing();
    /// Called by the operating system's part when the grace time of a stop has passed.
    static void EndAfterGrace();
};

/// The run was stopped by a signal before it was done.
class EStopped : public Error {
  public:
    explicit EStopped(int signalNumber);
    int signalNumber() const noexcept { return signalNumber_; }

  private:
    int signalNumber_;
};

}  // namespace zs
