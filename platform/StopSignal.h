#pragma once

#include "platform/Errors.h"

namespace zs {

/// A stop asked for by SIGTERM or SIGINT (a scheduler's time limit, a service stop, Ctrl-C).
/// The handler only records the signal; a request that waits aborts within about a second,
/// and the loops over records stop before their next record. On Windows the console's Ctrl-C
/// and Ctrl-Break count as SIGINT, closing the console, log-off and shutdown as SIGTERM.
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
