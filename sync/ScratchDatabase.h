#pragma once

#include <filesystem>
#include <string>

namespace zs {

/// A private copy of an embedded database file in a directory of its own under the temporary
/// directory, removed with the object. A dry run works on it: the engine writes its
/// transaction counters into every database it attaches, even when all work is rolled back,
/// and only a copy keeps the original file's bytes as they were.
class ScratchDatabase {
  public:
    /// Copies `original`; raises Exception naming the file when it cannot be read or copied.
    explicit ScratchDatabase(const std::string& original);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    /// The copy, as UTF-8 text for the connection.
    const std::string& path() const { return path_; }

  private:
    std::filesystem::path dir_;
    std::string path_;
};

}  // namespace zs
