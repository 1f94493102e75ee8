/*
 * Resolves the state directory on Windows to the program data directory, creates it through that
 * class under the name "Das Zustandsverzeichnis", and gives no service path.
 */
#include "platform/files/StateDirectory.h"

#include "platform/files/win/ProgramDataDirectory.h"

namespace zs {

// Every account's runs share %ProgramData%\zeitsync already.
std::string StateDirectory::ServicePath() {
    return {};
}

std::string StateDirectory::DefaultPath() {
    return ProgramDataDirectory::Path();
}

void StateDirectory::Create(const std::string& path) {
    ProgramDataDirectory::Create(path, "Das Zustandsverzeichnis");
}

}  // namespace zs
