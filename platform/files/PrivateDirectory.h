#pragma once

#include <filesystem>
#include <string>

namespace zs {

/// A new directory under `parent`, named `prefix` and a fresh suffix, that only this account
/// may enter (0700 on POSIX systems; on Windows the account's own temporary directory keeps
/// others out). Raises Exception naming `parent` and why.
std::filesystem::path MakePrivateDirectory(const std::filesystem::path& parent,
                                           const std::string& prefix);

/// What a directory the program keeps files in must be, for one kind of directory.
struct DirectoryRule {
    /// How messages name it: "Das Sperrverzeichnis".
    std::string what;
    /// Which setting or place chose it ("ZEITSYNC_LOCK_DIR"), shown after its path.
    std::string source;
    /// The mode bits other accounts must not have: 022 (none may write), 077 (none may
    /// enter), 002 (a group may share it, others not).
    unsigned closed = 022;
    /// Whether it may belong to another account than this one; only where its group shares it
    /// on purpose.
    bool anyOwner = false;
    /// Whether root and the service account share it (the service's state directory): it may
    /// then be either's.
    bool sharedWithService = false;
    /// Said after a wrong owner: what to do about it.
    std::string remedy;
};

/// Raises Exception naming `dir`, its source and what is wrong when `dir` is a symbolic link
/// (not followed, however the path is spelled: "/x/link/" is the link too), no directory, another
/// account's, or open to other accounts beyond `rule.closed`: another account that could write
/// there could remove or replace what the program keeps there. On Windows only the link and the
/// type are checked; the directory's permissions are its owner's choice.
void RequireSafeDirectory(const std::string& dir, const DirectoryRule& rule);

/// Whether `path` is a directory itself, not a link to one, and belongs to this account.
bool IsOwnDirectory(const std::filesystem::path& path);

}  // namespace zs
