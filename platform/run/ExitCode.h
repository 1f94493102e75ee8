#pragma once

namespace zs {

/// How the process ends; schedulers and the alert script rely on these numbers.
enum class ExitCode : int {
    Done = 0,
    /// The firm id is missing, 0, negative or not a number.
    FirmIdMissing = 1,
    /// The password is missing, or -pw is followed by another switch.
    PasswordMissing = 2,
    /// The run failed; the error line says why.
    Failed = 3,
    /// Another run holds the database; this one did nothing.
    Busy = 4,
    /// The run failed on something that passes by itself (the service or the database server
    /// unreachable, a time-out, another user's lock): the next run may succeed without anybody
    /// doing anything. The number is EX_TEMPFAIL of sysexits.h, which schedulers know.
    TemporaryFailure = 75,
};

/// A run stopped by a signal ends with 128 and the signal's number, as a shell reports it.
constexpr ExitCode StoppedBy(int signalNumber) {
    return static_cast<ExitCode>(128 + signalNumber);
}

constexpr int Code(ExitCode exitCode) {
    return static_cast<int>(exitCode);
}

}  // namespace zs
