// The files the program appends to and locks, as a hostile neighbour or a full disk meets them.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/files/AppendFile.h"
#include "platform/files/DurableAppendFile.h"
#include "platform/files/LockFile.h"
#include "platform/run/Errors.h"
#include "support/Process.h"

namespace zs {
namespace {

namespace fs = std::filesystem;

unsigned Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Each way to open a file by name, with what it does to what it finds there.
const struct Opener {
    const char* name;
    std::function<void(const std::string&)> open;
} kOpeners[] = {
    {"AppendFile", [](const std::string& path) { AppendFile file(path); }},
    {"DurableAppendFile",
     [](const std::string& path) { DurableAppendFile::AppendLines(path, "x\n"); }},
    {"LockFile",
     [](const std::string& path) { detail::CloseLockFile(detail::OpenLockFile(path)); }},
};

TEST(AppendFiles, NothingButARegularFileIsOpenedAndNoLinkFollowed) {
    const test::TempDir dir;
    const std::string target = dir.file("ziel");
    const std::string path = dir.file("datei");
    const struct {
        const char* what;
        std::function<void()> plant;
    } plants[] = {
        {"link", [&] { fs::create_symlink(target, path); }},
        {"fifo", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"directory", [&] { fs::create_directory(path); }},
    };
    for (const auto& opener : kOpeners)
        for (const auto& p : plants) {
            SCOPED_TRACE(std::string(opener.name) + " on a " + p.what);
            p.plant();
            // A FIFO must not block the open: the test would hang here.
            EXPECT_THROW(opener.open(path), Exception);
            EXPECT_FALSE(fs::exists(target));
            fs::remove_all(path);
        }
}

// One rule for new files: the account's own, unless the directory is its group's to share.
TEST(AppendFiles, NewFilesArePrivateUnlessTheDirectoryIsSharedByItsGroup) {
    const test::TempDir dir;
    const struct {
        unsigned directoryMode;
        unsigned fileMode;
    } cases[] = {{0700, 0600}, {0755, 0600}, {0770, 0660}, {01777, 0600}};
    const mode_t umask = ::umask(0);
    for (const auto& c : cases)
        for (const auto& opener : kOpeners) {
            SCOPED_TRACE(std::string(opener.name) + " in a directory of mode " +
                         std::to_string(c.directoryMode));
            ASSERT_EQ(chmod(dir.path().c_str(), c.directoryMode), 0);
            const std::string path = dir.file("neu");
            opener.open(path);
            EXPECT_EQ(Mode(path), c.fileMode);
            fs::remove(path);
        }
    ::umask(umask);
}

// A small file system of the test's own (only root may mount one): an append that does not
// fit leaves the file as it was, so the next append starts on a line of its own.
TEST(DurableAppendFile, AnAppendThatDoesNotFitLeavesTheFileAsItWas) {
    const test::TempDir dir;
    const std::string disk = dir.file("platte");
    fs::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs (needs root)";
    const std::string path = disk + "/quarantaene.jsonl";
    DurableAppendFile::AppendLines(path, "{\"eins\":1}\n");
    const std::string before = test::ReadFile(path);

    const std::string tooLarge(128 * 1024, 'x');
    try {
        DurableAppendFile::AppendLines(path, tooLarge + "\n");
        ADD_FAILURE() << "the append did not fail";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(path + " lässt sich nicht schreiben: No space left "
                                                    "on device; nichts angehängt"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(test::ReadFile(path), before);
    DurableAppendFile::AppendLines(path, "{\"zwei\":2}\n");
    EXPECT_EQ(test::ReadFile(path), before + "{\"zwei\":2}\n");
    ::umount2(disk.c_str(), MNT_DETACH);
}

TEST(DurableAppendFile, AnotherAccountsFileIsNotAppendedTo) {
    const test::TempDir dir;
    const std::string path = dir.file("fremd");
    test::WriteFile(path, "alt\n");
    if (chown(path.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "cannot give a file to nobody (needs root)";
    EXPECT_THROW(DurableAppendFile::AppendLines(path, "neu\n"), Exception);
    EXPECT_EQ(test::ReadFile(path), "alt\n");
}

}  // namespace
}  // namespace zs
