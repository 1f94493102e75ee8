#pragma once

#include <string>

namespace zs::test {

/// A fresh directory under the user's temporary directory, removed with the object.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "\\" + name; }

  private:
    std::string path_;
};

void WriteBytes(const std::string& path, const std::string& bytes);
/// The file's bytes; empty when it cannot be read.
std::string ReadBytes(const std::string& path);

}  // namespace zs::test
