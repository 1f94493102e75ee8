#include "sync/log/LogFile.h"

#include <string_view>

#include "platform/run/Errors.h"
#include "platform/run/Settings.h"
#include "platform/text/ControlEscape.h"

namespace zs {

LogFile::LogFile(const std::string& path) : file_(OpenRotated(path)) {}

std::uint64_t LogFile::MaxBytes() {
    return static_cast<std::uint64_t>(Settings::Number(Setting::LogMaxBytes));
}

// The size is taken from the opened file, so that a name that does not lead to a regular file
// is refused before anything is renamed. Another run may have measured the same file and be
// rotating it: under the file's lock, only while the name still leads to the file measured is
// it renamed, so that a second rename never moves the new file over the old lines.
AppendFile LogFile::OpenRotated(const std::string& path) {
    const std::uint64_t maxBytes = MaxBytes();
    AppendFile file(path);
    if (file.size() <= maxBytes)
        return file;
    if (const std::string why = file.lock(); !why.empty()) {
        warning_ = "Warnung: Die Protokolldatei " + path + " ließ sich nicht sperren (" + why +
                   "); der Lauf schreibt weiter an ihr Ende";
        return file;
    }
    if (RegularFile::IdentityAt(path) == file.identity() && file.size() > maxBytes) {
        try {
            AppendFile::Replace(path, path + ".1");
        } catch (const Exception& e) {
            warning_ = "Warnung: " + std::string(e.what()) +
                       "; der Lauf schreibt weiter an das Ende von " + path;
            return file;
        }
    }
    return AppendFile(path);
}

void LogFile::WriteStamped(const std::string& line) {
    file_.write(EscapeControls(Stamped(line, NowLocal())) + std::string(AppendFile::kLineEnd));
}

std::string LogFile::Stamped(const std::string& line, TDateTime now) {
    std::string_view text(line);
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    return IsoDateTime(DecodeDateTime(now)) + "  " + std::string(text);
}

}  // namespace zs
