#include "platform/files/win/ProgramDataDirectory.h"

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

std::string ProgramDataDirectory::Path() {
    const auto programData = GetEnv("ProgramData");
    return (programData && !programData->empty() ? *programData : std::string("C:\\ProgramData")) +
           "\\zeitsync";
}

// What the program keeps there is the firm's (records set aside, the locks of its runs): for
// the directory's owner, the administrators and the system only; the task's account gets its
// right from the administrator who makes the directory (LIESMICH.txt) or as its owner.
void ProgramDataDirectory::Create(const std::string& path, const std::string& what) {
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;OICI;FA;;;OW)(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", SDDL_REVISION_1, &raw, nullptr))
        throw Exception(what + " " + path +
                        " lässt sich nicht anlegen: " + win::ErrorText(GetLastError()));
    const std::unique_ptr<void, LocalFreer> descriptor(raw);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, raw, FALSE};
    const std::filesystem::path target(win::Widen(path));
    std::error_code ec;
    if (target.has_parent_path() && target.parent_path() != target)
        std::filesystem::create_directories(target.parent_path(), ec);
    if (!CreateDirectoryW(target.c_str(), &attributes) && GetLastError() != ERROR_ALREADY_EXISTS)
        throw Exception(what + " " + path +
                        " lässt sich nicht anlegen: " + win::ErrorText(GetLastError()));
}

}  // namespace zs
