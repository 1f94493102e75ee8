/*
 * Windows side of RegularFile: an owned handle kept as an integer, kNone when empty, made by
 * static factories that refuse links, directories and devices where the caller needs a regular
 * file. Reads go by offset, writes go out in pieces of at most 1 MiB, and the methods that write,
 * sync, truncate, lock or close report failure as a text, empty on success, instead of throwing.
 * Ownership can be handed to a C stream; the owner and reader checks answer fixed values here.
 */
#include "platform/files/RegularFile.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <utility>

#include "platform/run/Errors.h"
#include "platform/text/win/WideText.h"

namespace zs {
namespace {

HANDLE Native(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::string LastError() {
    return "Windows-Fehler " + win::ErrorText(GetLastError());
}

// A reparse point (a link) is opened as itself and refused, as are directories and devices.
bool IsRegular(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ==
               0 &&
           GetFileType(file) == FILE_TYPE_DISK;
}

}  // namespace

// Other runs may read, append and rename the file while it is open (the rotation of a later
// run). A new file takes the permissions its directory hands down.
RegularFile RegularFile::Open(const std::string& path, Access access, const std::string& what) {
    // Append may only add at the end, ReadAppend may also read, and any other Access, Lock
    // included, opens for reading only.
    const DWORD rights =
        access == Access::Append ? FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE
        : access == Access::ReadAppend
            ? FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE
            : GENERIC_READ;
    const HANDLE file = CreateFileW(
        win::Widen(path).c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw Exception(what + " " + path + " lässt sich nicht öffnen: " + LastError());
    // With OPEN_ALWAYS, ERROR_ALREADY_EXISTS marks a file that was there before; anything else
    // means this call made it.
    const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
    // Wrapped before the check so the handle already has its owner when the exception leaves.
    RegularFile opened(reinterpret_cast<std::intptr_t>(file), created);
    if (!IsRegular(file))
        throw Exception(what + " " + path +
                        " lässt sich nicht öffnen: ist keine gewöhnliche Datei");
    return opened;
}

// CREATE_NEW fails on anything at the name, a link included.
RegularFile RegularFile::Create(const std::string& path, std::string& error) {
    const HANDLE file = CreateFileW(win::Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD code = GetLastError();
    // An empty error with an empty result means the name is taken and another may be tried; any
    // other failure fills error.
    error.clear();
    if (file == INVALID_HANDLE_VALUE) {
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
            error = "Windows-Fehler " + win::ErrorText(code);
        return {};
    }
    return RegularFile(reinterpret_cast<std::intptr_t>(file), true);
}

RegularFile RegularFile::OpenToRead(const std::string& path, const std::string& what) {
    // Links are followed here and only a disk file is demanded, unlike Open.
    const HANDLE file =
        CreateFileW(win::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw Exception(what + " " + path + " lässt sich nicht lesen: " + LastError());
    RegularFile opened(reinterpret_cast<std::intptr_t>(file), false);
    if (GetFileType(file) != FILE_TYPE_DISK)
        throw Exception(what + " " + path + " lässt sich nicht lesen: ist keine gewöhnliche Datei");
    return opened;
}

// Shared for deleting too, so that a run can rename a new file over it while it is read.
RegularFile RegularFile::OpenExistingToRead(const std::string& path, const std::string& what) {
    // Backup semantics lets a directory open too, so IsRegular can refuse it with its own message
    // instead of an access error.
    const HANDLE file = CreateFileW(
        win::Widen(path).c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A missing file or directory gives an empty RegularFile, not an exception.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return {};
        throw Exception(what + " " + path + " lässt sich nicht lesen: Windows-Fehler " +
                        win::ErrorText(code));
    }
    RegularFile opened(reinterpret_cast<std::intptr_t>(file), false);
    if (!IsRegular(file))
        throw Exception(what + " " + path + " lässt sich nicht lesen: ist keine gewöhnliche Datei");
    return opened;
}

std::FILE* RegularFile::releaseToStream() {
    // The CRT descriptor takes the handle; if that fails the handle is closed here and nullptr
    // tells the caller.
    const int fd = _open_osfhandle(handle_, _O_APPEND | _O_BINARY);
    if (fd < 0) {
        close();
        return nullptr;
    }
    // From here the descriptor owns the handle, so this object must not close it.
    release();
    std::FILE* stream = _fdopen(fd, "ab");
    // Without a stream the descriptor, and with it the handle, is closed.
    if (stream == nullptr)
        _close(fd);
    return stream;
}

std::uint64_t RegularFile::size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(Native(handle_), &size))
        return 0;
    return static_cast<std::uint64_t>(size.QuadPart);
}

FileIdentity RegularFile::identity() const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(Native(handle_), &info))
        return {};
    // Volume serial plus a 64-bit index: high part 1 and low part 5 give 0x100000005.
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool RegularFile::ownedByAccount() const {
    return true;
}

FileIdentity RegularFile::IdentityAt(const std::string& path) {
    // Attribute rights only and no link followed, so the identity is that of the name itself; a
    // failure gives an empty identity.
    const HANDLE file =
        CreateFileW(win::Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    const RegularFile opened(reinterpret_cast<std::intptr_t>(file), false);
    return opened.identity();
}

std::string RegularFile::readAt(std::uint64_t offset, std::size_t length,
                                std::string& error) const {
    std::string bytes(length, '\0');
    std::size_t got = 0;
    while (got < length) {
        DWORD read = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(length - got, 1u << 20));
        // Each piece names its own offset, so the file position is not used: offset + got =
        // 0x100000005 gives Offset 5 and OffsetHigh 1.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + got);
        at.OffsetHigh = static_cast<DWORD>((offset + got) >> 32);
        if (!ReadFile(Native(handle_), bytes.data() + got, chunk, &read, &at)) {
            // End of file stops quietly and other failures set error; either way the bytes got so
            // far are returned, the string shortened to them.
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            error = LastError();
            break;
        }
        if (read == 0)
            break;
        got += read;
    }
    bytes.resize(got);
    return bytes;
}

bool RegularFile::readableByOthers() const {
    return false;
}

std::string RegularFile::writeAll(std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(Native(handle_), bytes.data(), chunk, &written, nullptr) || written == 0)
            return LastError();
        bytes.remove_prefix(written);
    }
    return {};
}

std::string RegularFile::sync() noexcept {
    return FlushFileBuffers(Native(handle_)) ? std::string() : LastError();
}

std::string RegularFile::shareForReading() noexcept {
    return {};
}

// An append-only handle may not move the end; the file is opened once more for that.
std::string RegularFile::truncate(std::uint64_t size) noexcept {
    // A second handle on the same file with write rights, closed again once the end is set.
    const HANDLE writable = ReOpenFile(Native(handle_), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (writable == INVALID_HANDLE_VALUE)
        return LastError();
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    const bool cut = SetFileInformationByHandle(writable, FileEndOfFileInfo, &end, sizeof end);
    const std::string why = cut ? std::string() : LastError();
    CloseHandle(writable);
    return why;
}

// A lock far beyond any end: Windows locks are mandatory, so the bytes others append stay free.
std::string RegularFile::lock() noexcept {
    OVERLAPPED beyond{};
    // Offset 0x7FFFFFFF00000000, one byte long; without LOCKFILE_FAIL_IMMEDIATELY the call waits
    // until any other holder lets go.
    beyond.OffsetHigh = 0x7FFFFFFF;
    return LockFileEx(Native(handle_), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &beyond) ? std::string()
                                                                                  : LastError();
}

std::string RegularFile::close() noexcept {
    if (handle_ == kNone)
        return {};
    // handle_ becomes kNone before the close is judged, so a failed close is not retried.
    return CloseHandle(Native(std::exchange(handle_, kNone))) ? std::string() : LastError();
}

// NTFS makes a new directory entry durable with the file.
std::string RegularFile::SyncDirectoryOf(const std::string&) {
    return {};
}

std::string RegularFile::Rename(const std::string& from, const std::string& to) {
    // Write-through returns only after the move has reached the disk.
    if (MoveFileExW(win::Widen(from).c_str(), win::Widen(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return LastError();
}

bool RegularFile::Remove(const std::string& path) noexcept {
    // Reports success only; the reason of a failure is not kept.
    return DeleteFileW(win::Widen(path).c_str()) != 0;
}

}  // namespace zs
