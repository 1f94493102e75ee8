/*
 * Keeps a Windows handle open for appending log lines while other runs may read, append and rename
 * the file. The handle lives in an integer where 0 means none; close, the destructor and both
 * moves keep that rule, so each handle is closed once.
 */
#include "platform/files/AppendFile.h"

#include <algorithm>
#include <utility>

#include "platform/run/Errors.h"
#include "platform/text/win/WideText.h"

namespace zs {
namespace {

[[noreturn]] void CannotOpen(const std::string& path, const std::string& reason) {
    throw Exception("Protokolldatei " + path + " kann nicht geöffnet werden: " + reason);
}

HANDLE Native(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

// The Windows line ending, two bytes.
const std::string_view AppendFile::kLineEnd = "\r\n";

AppendFile::AppendFile(const std::string& path) {
    // Appending only: every WriteFile lands at the end, whoever else writes. Other runs may
    // read, append and rename the file while it is open (the rotation of a later run).
    const HANDLE file =
        CreateFileW(win::Widen(path).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        CannotOpen(path, "Windows-Fehler " + win::ErrorText(GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        GetFileType(file) != FILE_TYPE_DISK) {
        // Closed here because handle_ is still unset, so no destructor would close it.
        CloseHandle(file);
        CannotOpen(path, "ist keine gewöhnliche Datei");
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

AppendFile::~AppendFile() {
    close();
}

AppendFile::AppendFile(AppendFile&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

void AppendFile::close() noexcept {
    if (handle_ != 0)
        CloseHandle(Native(handle_));
    handle_ = 0;
}

// A failed query reads as length 0.
std::uint64_t AppendFile::size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(Native(handle_), &size))
        return 0;
    return static_cast<std::uint64_t>(size.QuadPart);
}

void AppendFile::write(std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        // At most 1 MiB per call: 3 MiB written in full takes three calls, and a short write goes
        // on from the rest.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        // A failed or zero-byte write ends the loop without a report; the remaining bytes are not
        // written.
        if (!WriteFile(Native(handle_), bytes.data(), chunk, &written, nullptr) || written == 0)
            return;
        bytes.remove_prefix(written);
    }
}

void AppendFile::Replace(const std::string& from, const std::string& to) {
    // The target is replaced if present; a failure throws with Windows' reason.
    if (!MoveFileExW(win::Widen(from).c_str(), win::Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        throw Exception(from + " kann nicht in " + to + " umbenannt werden: Windows-Fehler " +
                        win::ErrorText(GetLastError()));
}

}  // namespace zs
