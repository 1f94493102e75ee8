#include "platform/files/RegularFile.h"

#include <utility>

// The owner's life cycle is the same on every system; only closing the handle differs.
namespace zs {

RegularFile::~RegularFile() {
    close();
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNone)), created_(other.created_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, kNone);
        created_ = other.created_;
    }
    return *this;
}

std::string RegularFile::readAll(std::size_t limit, std::string& error) const {
    return readAt(0, limit, error);
}

std::intptr_t RegularFile::release() {
    return std::exchange(handle_, kNone);
}

}  // namespace zs
