/*
 * Runs programs as uid and gid 65534 through setpriv, with the supplementary groups cleared. It
 * also makes world-writable, sticky directories for that account to use.
 */
#include "support/OtherAccount.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace zs::test {
namespace {

constexpr const char* kSetpriv = "/usr/bin/setpriv";

std::vector<std::string> AsNobody(const std::string& program,
                                  const std::vector<std::string>& args) {
    // setpriv's options come first, and the program and its arguments follow, so those arguments
    // are passed on untouched.
    std::vector<std::string> all{"--reuid=65534", "--regid=65534", "--clear-groups", program};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

}  // namespace

std::string OtherAccount::Unavailable() {
    // Only root can set the real and effective ids this way.
    if (geteuid() != 0)
        return "only a test run as root can act as another account";
    if (access(kSetpriv, X_OK) != 0)
        return "setpriv is missing";
    return {};
}

ProcessResult OtherAccount::Run(const std::string& program, const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env,
                                const std::string& workingDir) {
    return RunProcess(kSetpriv, AsNobody(program, args), env, workingDir);
}

std::unique_ptr<BackgroundProcess> OtherAccount::Start(
    const std::string& program, const std::vector<std::string>& args,
    const std::map<std::string, std::string>& env) {
    return std::make_unique<BackgroundProcess>(kSetpriv, AsNobody(program, args), env);
}

ProcessResult OtherAccount::Shell(const std::string& command) {
    return Run("/bin/sh", {"-c", command});
}

SharedDirectory::SharedDirectory() {
    // 01777 lets every account create entries in the directory, while the sticky bit keeps each
    // account from removing or renaming another's.
    chmod(dir_.path().c_str(), 01777);
}

}  // namespace zs::test
