/*
 * Appends bytes to a file and forces them to disk before returning, opening and closing the file
 * on each call. The handle is held by a unique_ptr with a CloseHandle deleter, so it is closed on
 * every return and every exception.
 */
#include "platform/files/DurableAppendFile.h"

#include <memory>

#include "platform/run/Errors.h"
#include "platform/text/win/WideText.h"

namespace zs {
namespace {

struct HandleCloser {
    void operator()(HANDLE h) const noexcept { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Takes the error code first, before building the message can change it.
[[noreturn]] void Fail(const std::string& path, const std::string& what) {
    const DWORD error = GetLastError();
    throw Exception("Die Datei " + path + " " + what + ": " + win::ErrorText(error));
}

}  // namespace

void DurableAppendFile::Append(const std::string& path, std::string_view bytes) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end, whoever else
    // appends. A reparse point (a link) is opened as itself and refused below.
    HANDLE raw = CreateFileW(win::Widen(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                             FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (raw == INVALID_HANDLE_VALUE)
        Fail(path, "lässt sich nicht zum Anhängen öffnen");
    const Handle file(raw);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(raw, &info))
        Fail(path, "lässt sich nicht prüfen");
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        throw Exception("Die Datei " + path +
                        " ist keine gewöhnliche Datei (Verknüpfung oder Verzeichnis); nichts "
                        "angehängt");
    while (!bytes.empty()) {
        // At most 0x40000000 bytes per call, so each piece fits in a DWORD; a short write resumes
        // at the rest.
        const DWORD chunk =
            bytes.size() > 0x40000000 ? DWORD{0x40000000} : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        // A failure after earlier pieces leaves those pieces in the file.
        if (!WriteFile(raw, bytes.data(), chunk, &written, nullptr) || written == 0)
            Fail(path, "lässt sich nicht schreiben");
        bytes.remove_prefix(written);
    }
    // Returns only after Windows has flushed the file's buffers, which makes the append durable.
    if (!FlushFileBuffers(raw))
        Fail(path, "lässt sich nicht auf die Platte schreiben");
}

}  // namespace zs
