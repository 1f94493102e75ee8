#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace zs::fuzz {

/// A broken property is a finding: say which one and abort, so libFuzzer keeps the input.
inline void Require(bool holds, std::string_view property) {
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(property.size()),
                 property.data());
    std::abort();
}

/// A directory of this process under $TMPDIR (or /tmp), removed when the fuzzer exits.
inline std::string PrivateDirectory() {
    static std::string dir;
    if (!dir.empty())
        return dir;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zeitsync-fuzz-XXXXXX";
    Require(mkdtemp(pattern.data()) != nullptr, "a private directory for the fuzzer's files");
    dir = pattern;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    });
    return dir;
}

}  // namespace zs::fuzz
