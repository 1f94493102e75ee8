/*
 * Makes a directory with a random name under the system temporary directory and copies the given
 * database file into it. The object's lifetime bounds the copy: the destructor removes the whole
 * directory. If the copy fails, the constructor removes the directory it made before throwing, so
 * no empty directory is left behind.
 */
#include "sync/ScratchDatabase.h"

#include <random>
#include <system_error>

#include "platform/Errors.h"
#include "platform/FileSystem.h"

namespace zs {
namespace {

std::filesystem::path NewDirectory() {
    std::error_code ec;
    const auto temp = std::filesystem::temp_directory_path(ec);
    if (ec)
        throw Exception("Kein temporäres Verzeichnis für den Probelauf: " + ec.message());
    std::random_device random;
    // Up to 100 random names are tried. create_directory returns true only when it made a new
    // directory, so a name that already exists just leads to the next try, and ec keeps the last
    // error for the message.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto dir = temp / ("zeitsync-probelauf-" + std::to_string(random()));
        if (std::filesystem::create_directory(dir, ec))
            return dir;
    }
    throw Exception("Kein Verzeichnis für den Probelauf unter " + Utf8FromPath(temp) +
                    (ec ? ": " + ec.message() : std::string()));
}

}  // namespace

ScratchDatabase::ScratchDatabase(const std::string& original) : dir_(NewDirectory()) {
    const std::filesystem::path from = PathFromUtf8(original);
    const std::filesystem::path to = dir_ / from.filename();
    std::error_code ec;
    std::filesystem::copy_file(from, to, ec);
    if (ec) {
        const std::string reason = ec.message();
        // remove_all reuses ec, which is why the copy error's text was saved in reason first.
        std::filesystem::remove_all(dir_, ec);
        throw Exception("Die Datenbank " + original +
                        " ließ sich für den Probelauf nicht kopieren: " + reason);
    }
    path_ = Utf8FromPath(to);
}

ScratchDatabase::~ScratchDatabase() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ec);
}

}  // namespace zs
