#include "sync/log/LogFile.h"

#include "platform/run/Settings.h"
#include "sync/log/MyLog.h"

namespace zs {

LogFile::LogFile(const std::string& path) : file_(OpenRotated(path)) {}

std::uint64_t LogFile::MaxBytes() {
    return static_cast<std::uint64_t>(Settings::Number(Setting::LogMaxBytes));
}

// The size is taken from the opened file, so that a name that does not lead to a regular file
// is refused before anything is renamed.
AppendFile LogFile::OpenRotated(const std::string& path) {
    const std::uint64_t maxBytes = MaxBytes();
    {
        AppendFile file(path);
        if (file.size() <= maxBytes)
            return file;
    }  // closed before it is renamed
    AppendFile::Replace(path, path + ".1");
    return AppendFile(path);
}

void LogFile::Write(const std::string& stampedLine) {
    file_.write(stampedLine + std::string(AppendFile::kLineEnd));
}

void LogFile::WriteStamped(const std::string& line) {
    Write(TMyLog::Stamped(line));
}

}  // namespace zs
