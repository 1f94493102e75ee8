#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zs {

/// Full path of the running executable, symbolic links resolved.
std::string ExecutablePath();
/// Whether a directory exists; a path in the stored form with '\' separators is mapped to '/'.
bool DirectoryExists(const std::string& path);
/// Whether the running account may read and write the file at `path`.
bool AccountCanReadAndWrite(const std::string& path);

/// What keeps the running account from reading and writing the file at a path.
struct ReadWriteObstacle {
    enum class Kind {
        /// Nothing: the account may read and write the file.
        None,
        /// There is no file at the path.
        Missing,
        /// `where`, a directory on the path, may not be entered by the account, so the file
        /// cannot be reached whether it exists or not.
        DirectoryClosed,
        /// The file lies on a file system this process sees read-only (a service's sandbox),
        /// whatever the file's permissions say.
        ReadOnlyFileSystem,
        /// The file's own permissions keep the account out.
        FileClosed,
    };
    Kind kind = Kind::None;
    /// The directory or the file the obstacle is about.
    std::string where;
    /// The group that owns `where`, by name where the system knows one; empty on Windows.
    std::string group;
};
/// The first obstacle on the way to reading and writing the file at `path`.
ReadWriteObstacle FindReadWriteObstacle(const std::string& path);

/// A path from the program's UTF-8 text; on Windows it reaches the system in UTF-16.
std::filesystem::path PathFromUtf8(std::string_view utf8);
/// A path as the program's UTF-8 text.
std::string Utf8FromPath(const std::filesystem::path& path);

}  // namespace zs
