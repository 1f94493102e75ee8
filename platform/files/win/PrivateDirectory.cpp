/*
 * Windows forms of the directory checks: making a fresh directory under a unique name, and
 * refusing a path that is a link or no directory. Links are examined with symlink_status and never
 * followed.
 */
#include "platform/files/PrivateDirectory.h"

#include <random>
#include <system_error>

#include "platform/files/FileSystem.h"
#include "platform/run/Errors.h"

namespace zs {

std::filesystem::path MakePrivateDirectory(const std::filesystem::path& parent,
                                           const std::string& prefix) {
    std::random_device random;
    std::error_code ec;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The name is the prefix plus a decimal random number; create_directory returns false when
        // the name exists, so up to 100 names are tried.
        auto dir = parent / PathFromUtf8(prefix + std::to_string(random()));
        if (std::filesystem::create_directory(dir, ec))
            return dir;
    }
    // ec carries the last attempt's error, if it had one.
    throw Exception("Kein Verzeichnis unter " + Utf8FromPath(parent) +
                    (ec ? ": " + ec.message() : std::string()));
}

void RequireSafeDirectory(const std::string& dir, const DirectoryRule& rule) {
    // Prefix of every message, e.g. "Das Sperrverzeichnis C:\ProgramData\zeitsync
    // (Sperrverzeichnis des Rechners)".
    const std::string named = rule.what + " " + dir + " (" + rule.source + ")";
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(PathFromUtf8(dir), ec);
    if (ec)
        throw Exception(named + " lässt sich nicht prüfen: " + ec.message());
    if (std::filesystem::is_symlink(status))
        throw Exception(named + " ist ein symbolischer Verweis; ihm wird nicht gefolgt");
    if (!std::filesystem::is_directory(status))
        throw Exception(named + " ist kein Verzeichnis");
}

// The temporary directory of a Windows account is its own; a link is still not followed.
bool IsOwnDirectory(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    return !ec && std::filesystem::is_directory(status);
}

}  // namespace zs
