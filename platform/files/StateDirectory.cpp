#include "platform/files/StateDirectory.h"

#include <filesystem>
#include <system_error>

#include "platform/files/FileSystem.h"
#include "platform/run/Environment.h"
#include "platform/run/Errors.h"
#include "platform/run/Settings.h"

namespace zs {

std::string StateDirectory::Path() {
    if (const auto dir = Settings::Text(Setting::StateDir))
        return *dir;
    // systemd lists every directory of StateDirectory= here, separated by colons; the
    // program's own is named first.
    if (const auto dirs = GetEnv("STATE_DIRECTORY"); dirs && !dirs->empty()) {
        const std::string first = dirs->substr(0, dirs->find(':'));
        if (!first.empty())
            return first;
    }
    return DefaultPath();
}

std::string StateDirectory::Ensure() {
    const std::string dir = Path();
    std::error_code ec;
    const auto status = std::filesystem::status(PathFromUtf8(dir), ec);
    if (std::filesystem::is_directory(status))
        return dir;
    if (std::filesystem::exists(status))
        throw Exception("Das Zustandsverzeichnis " + dir +
                        " ist kein Verzeichnis (ZEITSYNC_STATE_DIR)");
    Create(dir);
    return dir;
}

std::string StateDirectory::File(const std::string& directory, const std::string& name) {
    return Utf8FromPath(PathFromUtf8(directory) / PathFromUtf8(name));
}

}  // namespace zs
