#pragma once

#include <filesystem>
#include <string>

namespace zs {

/// A private copy of an embedded database file in a directory of its own under the temporary
/// directory, removed with the object. A dry run works on it: the engine writes its
/// transaction counters into every database it attaches, even when all work is rolled back,
/// and only a copy keeps the original file's bytes as they were. The copy holds the firm's
/// data: its directory is the account's alone (0700) and the file 0600, and the directory
/// holds a lock for as long as its run lives, so that a later run can tell a copy whose run
/// was killed and remove it.
class ScratchDatabase {
  public:
    /// Copies `original`; raises Exception naming the file when it cannot be read or copied.
    explicit ScratchDatabase(const std::string& original);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    /// The copy, as UTF-8 text for the connection.
    const std::string& path() const { return path_; }

    /// Removes the copies of this account whose runs no longer live (killed, crashed).
    /// Never fails: a copy it cannot remove stays for a later run.
    static void RemoveAbandoned();

  private:
    std::filesystem::path dir_;
    int lock_ = -1;
    std::string path_;
};

}  // namespace zs
