#include "platform/files/StateDirectory.h"

#include <windows.h>

// After windows.h, which it needs.
#include <sddl.h>

#include <filesystem>
#include <memory>

#include "platform/run/Environment.h"
#include "platform/run/Errors.h"
#include "platform/text/win/WideText.h"

namespace zs {
namespace {

struct LocalFreer {
    void operator()(void* p) const noexcept { LocalFree(p); }
};

}  // namespace

std::string StateDirectory::DefaultPath() {
    const auto programData = GetEnv("ProgramData");
    return (programData && !programData->empty() ? *programData : std::string("C:\\ProgramData")) +
           "\\zeitsync";
}

void StateDirectory::Create(const std::string& path) {
    // %ProgramData% lets every user read what another puts there; the records set aside are
    // the firm's, so the directory is for its owner, the administrators and the system only.
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;OICI;FA;;;OW)(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", SDDL_REVISION_1, &raw, nullptr))
        throw Exception("Das Zustandsverzeichnis " + path +
                        " lässt sich nicht anlegen: " + win::ErrorText(GetLastError()));
    const std::unique_ptr<void, LocalFreer> descriptor(raw);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, raw, FALSE};
    const std::filesystem::path target(win::Widen(path));
    std::error_code ec;
    if (target.has_parent_path() && target.parent_path() != target)
        std::filesystem::create_directories(target.parent_path(), ec);
    if (!CreateDirectoryW(target.c_str(), &attributes) && GetLastError() != ERROR_ALREADY_EXISTS)
        throw Exception("Das Zustandsverzeichnis " + path +
                        " lässt sich nicht anlegen: " + win::ErrorText(GetLastError()));
}

}  // namespace zs
