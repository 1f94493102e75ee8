#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace zs {

/// Which device and file a name led to when it was opened; two openings of one name are the
/// same file only when these agree.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

/// A regular file that the program opens by name in a place others may reach: never through a
/// symbolic link (on Windows, a reparse point), never anything but a regular file (a FIFO
/// placed at the name does not block the open), an existing file opened as it is, a missing one
/// made exclusively. One rule for the mode of new files: private to the account (0600), shared
/// with the directory's group (0660 under the umask, and readable by that group whatever the
/// umask and the account's primary group) where the directory is its group's to write and
/// closed to others, and left to a default ACL of the
/// directory where it has one; on Windows the permissions of the directory. A file root makes
/// in a directory of the service account (the places they share) is the service account's. A
/// lock file is opened up so on every open, also one an earlier run left private. The owner of
/// the handle; move-only.
class RegularFile {
  public:
    enum class Access {
        /// Every write lands at the file's end, whoever else appends.
        Append,
        /// As Append, and the file can be read too (to see how it ends).
        ReadAppend,
        /// Reading only: enough to take a lock on the file, and open to group members whatever
        /// umask made the file.
        Lock,
    };

    /// Opens `path`, or makes it when it is missing. Raises Exception "<what> <path> lässt
    /// sich nicht öffnen: <reason>".
    static RegularFile Open(const std::string& path, Access access, const std::string& what);
    /// Makes `path` new, for writing, exclusively; false `valid()` when it could not, with the
    /// system's reason in `error` (empty when the name is taken).
    static RegularFile Create(const std::string& path, std::string& error);

    /// Opens an existing regular file to read it, following links (the file is named by the
    /// administrator, not placed in a shared directory); anything else at the name (a FIFO, a
    /// device) is refused without blocking. Raises Exception "<what> <path> lässt sich nicht
    /// lesen: <reason>".
    static RegularFile OpenToRead(const std::string& path, const std::string& what);

    /// Opens an existing regular file in a place others may reach to read it: never through a
    /// symbolic link (a reparse point), and anything else at the name (a FIFO, a device, a
    /// directory) is refused without blocking. No file at the name gives a handle that is not
    /// `valid()`. Raises Exception "<what> <path> lässt sich nicht lesen: <reason>".
    static RegularFile OpenExistingToRead(const std::string& path, const std::string& what);

    RegularFile() = default;
    ~RegularFile();
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool valid() const { return handle_ != kNone; }
    /// Whether `Open` made the file.
    bool created() const { return created_; }
    /// The descriptor (POSIX) or HANDLE (Windows).
    std::intptr_t handle() const { return handle_; }
    /// Hands the handle over to the caller, who closes it.
    std::intptr_t release();
    /// Hands the handle over to a binary stdio stream for writing, which the caller closes (or
    /// exit() does); null when that failed (the file is then closed).
    std::FILE* releaseToStream();

    /// The file's size now; 0 when it cannot be told.
    std::uint64_t size() const;
    FileIdentity identity() const;
    /// Whether the file belongs to the running account, for root also to the service account
    /// (always on Windows, where the directory's permissions decide).
    bool ownedByAccount() const;
    /// Reads up to `limit` bytes from the start; the error text in `error`.
    std::string readAll(std::size_t limit, std::string& error) const;
    /// Reads up to `length` bytes from `offset` on; the error text in `error`.
    std::string readAt(std::uint64_t offset, std::size_t length, std::string& error) const;
    /// Whether other accounts may read it: others, or a group that is neither the running
    /// account's own nor the service account's, zeitsync (never on Windows, where the
    /// directory's permissions decide).
    bool readableByOthers() const;
    /// Writes every byte, on through interrupted calls; the system's error text when it
    /// could not (a full disk), empty on success.
    std::string writeAll(std::string_view bytes) noexcept;
    /// Puts the file's content on the disk; the error text, empty on success.
    std::string sync() noexcept;
    /// Lets every account read the file (0644), for a file another service must read; on
    /// Windows the directory's permissions decide. The error text, empty on success.
    std::string shareForReading() noexcept;
    /// Cuts the file back to `size` bytes; the error text, empty on success.
    std::string truncate(std::uint64_t size) noexcept;
    /// Waits for the file's own exclusive lock, which ends with the handle: runs that share
    /// the file take turns (at renaming it). The error text, empty on success.
    std::string lock() noexcept;
    /// Closes now so that a failing close is seen; the error text, empty on success.
    std::string close() noexcept;

    /// The identity of the file the name leads to now (not following a link); nullopt-like
    /// zero identity when there is none.
    static FileIdentity IdentityAt(const std::string& path);
    /// Makes the directory entry of `path` durable (a new file survives a crash); the error
    /// text, empty on success (always on Windows, where the file system does it).
    static std::string SyncDirectoryOf(const std::string& path);
    /// Renames `from` to `to`, replacing a file `to` in one step; the error text, empty on
    /// success.
    static std::string Rename(const std::string& from, const std::string& to);
    /// Removes the file `path` (a link as itself); false when it could not.
    static bool Remove(const std::string& path) noexcept;

  private:
#ifdef _WIN32
    static constexpr std::intptr_t kNone = 0;
#else
    static constexpr std::intptr_t kNone = -1;
#endif
    explicit RegularFile(std::intptr_t handle, bool created) : handle_(handle), created_(created) {}

    std::intptr_t handle_ = kNone;
    bool created_ = false;
};

}  // namespace zs
