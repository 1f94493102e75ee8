#include "sync/log/LogFile.h"

#include <string_view>

#include "platform/run/Environment.h"
#include "platform/run/Errors.h"
#include "platform/text/IntegerText.h"

namespace zs {

LogFile::LogFile(const std::string& path) : file_(OpenRotated(path)) {}

std::uint64_t LogFile::MaxBytesFromEnvironment() {
    const auto text = GetEnv("ZEITSYNC_LOG_MAX_BYTES");
    if (!text || text->empty())
        return kDefaultMaxBytes;
    const auto bytes = ParseInt64(*text);
    if (!bytes || *bytes < 1)
        throw Exception("ZEITSYNC_LOG_MAX_BYTES ist keine Anzahl Bytes (ganze Zahl ab 1): \"" +
                        *text + "\"");
    return static_cast<std::uint64_t>(*bytes);
}

// The size is taken from the opened file, so that a name that does not lead to a regular file
// is refused before anything is renamed.
AppendFile LogFile::OpenRotated(const std::string& path) {
    const std::uint64_t maxBytes = MaxBytesFromEnvironment();
    {
        AppendFile file(path);
        if (file.size() <= maxBytes)
            return file;
    }  // closed before it is renamed
    AppendFile::Replace(path, path + ".1");
    return AppendFile(path);
}

void LogFile::WriteStamped(const std::string& line) {
    file_.write(Stamped(line, NowLocal()) + std::string(AppendFile::kLineEnd));
}

std::string LogFile::Stamped(const std::string& line, TDateTime now) {
    std::string_view text(line);
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    return IsoDateTime(DecodeDateTime(now)) + "  " + std::string(text);
}

}  // namespace zs
