/*
 * Keeps one log file open for appending by raw descriptor: the constructor opens or makes it
 * through OpenForAppend and checks what was opened, writes go straight to the descriptor, and a
 * move hands the descriptor on so only one object closes it.
 */
#include "platform/files/AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/files/posix/OpenForAppend.h"
#include "platform/run/Errors.h"

namespace zs {
namespace {

[[noreturn]] void CannotOpen(const std::string& path, const std::string& reason) {
    throw Exception("Protokolldatei " + path + " kann nicht geöffnet werden: " + reason);
}

}  // namespace

const std::string_view AppendFile::kLineEnd = "\n";

AppendFile::AppendFile(const std::string& path) {
    const int fd = OpenForAppend(path);
    // ELOOP is how O_NOFOLLOW reports a symbolic link at the name.
    if (fd < 0)
        CannotOpen(path, errno == ELOOP ? "ist ein symbolischer Link" : std::strerror(errno));
    struct stat info {};
    // Checked on the opened descriptor, so a FIFO or device at the name is refused.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        CannotOpen(path, "ist keine gewöhnliche Datei");
    }
    handle_ = fd;
}

AppendFile::~AppendFile() {
    close();
}

AppendFile::AppendFile(AppendFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

// -1 means closed, so a second call, the destructor included, does nothing.
void AppendFile::close() noexcept {
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
    handle_ = -1;
}

std::uint64_t AppendFile::size() const {
    struct stat info {};
    if (fstat(static_cast<int>(handle_), &info) != 0)
        return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

void AppendFile::write(std::string_view bytes) noexcept {
    // Partial writes continue where they stopped; EINTR retries; another error or a zero return
    // ends the call with the rest unwritten.
    while (!bytes.empty()) {
        const ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void AppendFile::Replace(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw Exception(from + " kann nicht in " + to +
                        " umbenannt werden: " + std::strerror(errno));
}

}  // namespace zs
