#pragma once

#include <optional>
#include <string>

namespace zs {

/// The service password a run takes from its environment when -pw is missing.
struct EnvironmentPassword {
    std::optional<std::string> value;
    /// Why ZEITSYNC_PASSWORD_FILE gave none (the file and the reason); empty otherwise.
    std::string problem;
    /// A line for the run to show ("Warnung: ..."): the file may be read by other accounts.
    std::string warning;
};

/// ZEITSYNC_PASSWORD when it is set and not empty; else the first line of the file named by
/// ZEITSYNC_PASSWORD_FILE (a systemd credential, a file only the service account may read),
/// without its line end and a byte-order mark; UTF-16 with its mark is read as such. Only a
/// regular file is read (a FIFO would block the run).
EnvironmentPassword PasswordFromEnvironment();

}  // namespace zs
