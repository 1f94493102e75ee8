/*
 * Writes log text to a RegularFile opened for appending: `write` discards the file's error text so
 * logging never throws, while `Replace` turns a rename's error text into an Exception naming both
 * paths.
 */
#include "platform/files/AppendFile.h"

#include "platform/run/Errors.h"

namespace zs {

#ifdef _WIN32
const std::string_view AppendFile::kLineEnd = "\r\n";
#else
const std::string_view AppendFile::kLineEnd = "\n";
#endif

AppendFile::AppendFile(const std::string& path)
    : file_(RegularFile::Open(path, RegularFile::Access::Append, "Protokolldatei")) {}

std::uint64_t AppendFile::size() const {
    return file_.size();
}

void AppendFile::write(std::string_view bytes) noexcept {
    (void)file_.writeAll(bytes);
}

void AppendFile::Replace(const std::string& from, const std::string& to) {
    // Rename signals failure by returning non-empty text rather than throwing.
    if (const std::string why = RegularFile::Rename(from, to); !why.empty())
        throw Exception(from + " kann nicht in " + to + " umbenannt werden: " + why);
}

}  // namespace zs
