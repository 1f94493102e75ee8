#pragma once

#include <map>
#include <string>
#include <string_view>

namespace zs {

/// A read-only INI file: sections and keys compared without regard to case; a value is
/// everything after the first '=' with surrounding blanks trimmed (a ';' inside a value is part
/// of it). A missing file reads as empty.
class IniFile {
  public:
    explicit IniFile(const std::string& path);

    std::string ReadString(std::string_view section, std::string_view key,
                           const std::string& defaultValue) const;
    bool SectionExists(std::string_view section) const;

  private:
    // Keys of both levels are stored upper-cased (ASCII); the first occurrence counts.
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

}  // namespace zs
