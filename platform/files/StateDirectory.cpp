/*
 * Finds the state directory and checks it before use. The ZEITSYNC_STATE_DIR setting wins, then
 * the first entry of STATE_DIRECTORY, then DefaultPath. Ensure creates a missing directory and
 * then runs Check, which puts an existing directory through RequireSafeDirectory. For a missing
 * directory Check only tests that the nearest existing ancestor is a directory the account can
 * write, and returns false.
 */
#include "platform/files/StateDirectory.h"

#include <filesystem>
#include <system_error>

#include "platform/files/FileSystem.h"
#include "platform/files/PrivateDirectory.h"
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
        // For "/a:/b" this gives "/a"; with no colon, npos keeps the whole text; a leading colon
        // leaves it empty, and the default is used.
        const std::string first = dirs->substr(0, dirs->find(':'));
        if (!first.empty())
            return first;
    }
    return DefaultPath();
}

std::string StateDirectory::Source() {
    if (Settings::IsSet(Setting::StateDir))
        return "ZEITSYNC_STATE_DIR";
    // The leading-colon test mirrors Path, so the source named matches the path taken.
    if (const auto dirs = GetEnv("STATE_DIRECTORY"); dirs && !dirs->empty() && dirs->front() != ':')
        return "STATE_DIRECTORY";
    return "Voreinstellung";
}

bool StateDirectory::Check() {
    const std::string dir = Path();
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as existing and reaches
    // RequireSafeDirectory, which refuses it.
    if (!std::filesystem::exists(std::filesystem::symlink_status(PathFromUtf8(dir), ec))) {
        CheckCreatable(dir);
        return false;
    }
    RequireSafeDirectory(dir, {.what = "Das Zustandsverzeichnis",
                               .source = Source(),
                               .closed = 022,
                               .sharedWithService = !ServicePath().empty() && dir == ServicePath(),
                               .remedy = "ein eigenes Verzeichnis in ZEITSYNC_STATE_DIR nennen"});
    return true;
}

void StateDirectory::CheckCreatable(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path level = PathFromUtf8(path);
    // Climbs to the nearest existing ancestor. For "a/b" with neither existing, level ends empty
    // and the current directory is checked instead; an absolute path stops at its root.
    while (!fs::exists(fs::symlink_status(level, ec)) && level.has_relative_path())
        level = level.parent_path();
    if (level.empty())
        level = fs::current_path(ec);
    const std::string where = Utf8FromPath(level);
    const std::string named = "Das Zustandsverzeichnis " + path + " (" + Source() + ")";
    if (!fs::is_directory(level, ec))
        throw Exception(named + " lässt sich nicht anlegen: " + where + " ist kein Verzeichnis");
    if (!AccountCanReadAndWrite(where))
        throw Exception(named + " lässt sich nicht anlegen: in " + where +
                        " darf dieses Konto nichts anlegen");
}

std::string StateDirectory::Ensure() {
    const std::string dir = Path();
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(PathFromUtf8(dir), ec)))
        Create(dir);
    // Runs after Create too, so a freshly made directory is also checked.
    Check();
    return dir;
}

std::string StateDirectory::File(const std::string& directory, const std::string& name) {
    return Utf8FromPath(PathFromUtf8(directory) / PathFromUtf8(name));
}

}  // namespace zs
