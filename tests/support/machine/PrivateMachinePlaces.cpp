// Every test program run as root works in a mount namespace of its own, entered before its
// first test: there /run and /var/lib are overlays whose changes live in memory, and neither
// /run/zeitsync (the machine's lock directory) nor /var/lib/zeitsync (the service's state
// directory) exists until a run or a test makes it. Root's runs, which always lock in the
// machine's directory and make it when missing, and the processes the tests start (they share
// the namespace) so never touch the machine's own places, whatever is installed there. A
// program that cannot enter such a namespace as root ends before any test.

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

std::string g_hold;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "test places: %s: %s\n", what.c_str(), std::strerror(errno));
    std::_Exit(1);
}

void Overlay(const std::string& lower, const std::string& name) {
    const std::string upper = g_hold + "/" + name + "-oben";
    const std::string work = g_hold + "/" + name + "-arbeit";
    if (mkdir(upper.c_str(), 0755) != 0 || mkdir(work.c_str(), 0700) != 0)
        Fail("mkdir in " + g_hold);
    const std::string options = "lowerdir=" + lower + ",upperdir=" + upper + ",workdir=" + work;
    if (mount("overlay", lower.c_str(), "overlay", 0, options.c_str()) != 0)
        Fail("overlay on " + lower);
}

void Leave() {
    umount2(g_hold.c_str(), MNT_DETACH);
    rmdir(g_hold.c_str());
}

const bool g_placed = [] {
    if (geteuid() != 0)
        return false;
    if (unshare(CLONE_NEWNS) != 0)
        Fail("unshare --mount");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        Fail("private mounts");
    // The upper layers live on a tmpfs: an overlay cannot keep them on another overlay.
    std::string hold = (std::filesystem::temp_directory_path() / "zeitsync-orte-XXXXXX").string();
    if (mkdtemp(hold.data()) == nullptr)
        Fail("mkdtemp");
    g_hold = hold;
    if (mount("tmpfs", g_hold.c_str(), "tmpfs", 0, "mode=0700") != 0)
        Fail("tmpfs on " + g_hold);
    std::atexit(Leave);
    Overlay("/run", "run");
    Overlay("/var/lib", "lib");
    std::error_code ec;
    std::filesystem::remove_all("/run/zeitsync", ec);
    std::filesystem::remove_all("/var/lib/zeitsync", ec);
    return true;
}();

}  // namespace
