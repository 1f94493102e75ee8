/*
 * Makes and removes a temporary directory per object and reads and writes whole files as bytes,
 * all by UTF-8 paths.
 */
#include "support/win/ScratchDirectory.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files/FileSystem.h"

namespace zs::test {

ScratchDirectory::ScratchDirectory() {
    // The process id keeps programs apart and the atomic counter keeps objects within one program
    // apart, even across threads.
    static std::atomic<int> counter{0};
    const auto base = std::filesystem::temp_directory_path() /
                      ("zeitsync-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(counter++));
    std::filesystem::create_directories(base);
    path_ = Utf8FromPath(base);
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    // Errors are ignored, so a failed removal raises nothing.
    std::filesystem::remove_all(PathFromUtf8(path_), ignored);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(PathFromUtf8(path), std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace zs::test
