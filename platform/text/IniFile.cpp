/*
 * Parses an INI file once in the constructor into a map from upper-cased section names to
 * upper-cased keys and their values; the read methods only look that map up. Lines are read as raw
 * bytes, trimmed, and skipped when blank, a comment, without '=' or before any section header.
 */
#include "platform/text/IniFile.h"

#include <fstream>

#include "platform/files/FileSystem.h"
#include "platform/text/TextCodec.h"

namespace zs {
IniFile::IniFile(const std::string& path) {
    // A file that cannot be opened ends the loop at once, leaving the object without sections.
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    std::string line;
    std::map<std::string, std::string>* current = nullptr;
    bool firstLine = true;
    while (std::getline(in, line)) {
        std::string_view l(line);
        // A UTF-8 byte order mark is stripped from the first line only.
        if (firstLine && l.substr(0, 3) == "\xEF\xBB\xBF")
            l.remove_prefix(3);
        firstLine = false;
        l = TrimBlanks(l);
        if (l.empty() || l.front() == ';' || l.front() == '#')
            continue;
        if (l.front() == '[') {
            const auto close = l.find(']');
            // A missing ']' takes the rest of the line as the name: "[Main" names section MAIN.
            const std::string name = AsciiUpperCase(TrimBlanks(
                l.substr(1, close == std::string_view::npos ? l.size() - 1 : close - 1)));
            // A repeated section header reopens the same map, so the keys of both parts merge.
            current = &sections_[name];
            continue;
        }
        const auto eq = l.find('=');
        if (current == nullptr || eq == std::string_view::npos)
            continue;
        current->emplace(AsciiUpperCase(TrimBlanks(l.substr(0, eq))),
                         std::string(TrimBlanks(l.substr(eq + 1))));
    }
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                const std::string& defaultValue) const {
    // Lookups upper-case their arguments the same way, so "main" finds a section written "[Main]".
    const auto s = sections_.find(AsciiUpperCase(section));
    if (s == sections_.end())
        return defaultValue;
    const auto k = s->second.find(AsciiUpperCase(key));
    return k == s->second.end() ? defaultValue : k->second;
}

bool IniFile::SectionExists(std::string_view section) const {
    return sections_.count(AsciiUpperCase(section)) != 0;
}

}  // namespace zs
