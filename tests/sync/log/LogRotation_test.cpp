// Rotating the log of --log as two runs at once, or an account that may not rename it, meet it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/run/Settings.h"
#include "support/Process.h"
#include "sync/log/LogFile.h"

namespace zs {
namespace {

namespace fs = std::filesystem;

class LogRotation : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("ZEITSYNC_LOG_MAX_BYTES", "100", 1);
        Settings::Load();
    }
    void TearDown() override {
        unsetenv("ZEITSYNC_LOG_MAX_BYTES");
        Settings::Load();
    }

    test::TempDir dir_;
    std::string path_ = dir_.file("zeitsync.log");
    std::string old_ = std::string(200, 'a') + "\n";
};

// The lines of a log file without their time stamps ("2026-12-13 21:13:31  ").
std::string Unstamped(const std::string& text) {
    constexpr std::size_t kStamp = 21;
    std::string lines;
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
        lines += text.substr(begin + std::min(kStamp, end - begin),
                             end - begin - std::min(kStamp, end - begin)) +
                 "\n";
    return lines;
}

// How many processes wait for a lock on the file with inode `inode` (/proc/locks shows a
// waiter with "->").
int Waiting(ino_t inode) {
    std::ifstream locks("/proc/locks");
    int waiting = 0;
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos &&
            line.find(":" + std::to_string(inode) + " ") != std::string::npos)
            ++waiting;
    return waiting;
}

// Both runs measured the grown file before either renamed it: only one renames it, the old
// lines stay whole in FILE.1 and the lines of both runs are in the new file.
TEST_F(LogRotation, TwoRunsThatMeasuredOneFileRenameItOnce) {
    test::WriteFile(path_, old_);
    const int held = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    struct stat st {};
    ASSERT_EQ(fstat(held, &st), 0);
    pid_t runs[2];
    for (int i = 0; i < 2; ++i) {
        runs[i] = fork();
        ASSERT_GE(runs[i], 0);
        if (runs[i] == 0) {
            close(held);  // the test's lock, shared with the copy of its descriptor
            LogFile log(path_);
            log.WriteStamped("Lauf " + std::to_string(i));
            _exit(log.warning().empty() ? 0 : 1);
        }
    }
    for (int tries = 0; tries < 1000 && Waiting(st.st_ino) < 2; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Waiting(st.st_ino), 2);
    close(held);
    for (const pid_t run : runs) {
        int status = 0;
        ASSERT_EQ(waitpid(run, &status, 0), run);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(test::ReadFile(path_ + ".1"), old_);
    const std::string now = Unstamped(test::ReadFile(path_));
    EXPECT_TRUE(now == "Lauf 0\nLauf 1\n" || now == "Lauf 1\nLauf 0\n") << now;
}

// A file that cannot be renamed (here FILE.1 is a directory that is not empty; an account that
// owns the log but not its directory meets the same) is written on, with a warning.
TEST_F(LogRotation, AFileThatCannotBeRenamedIsAppendedToWithAWarning) {
    test::WriteFile(path_, old_);
    fs::create_directories(path_ + ".1/voll");
    LogFile log(path_);
    EXPECT_EQ(log.warning().rfind(
                  "Warnung: " + path_ + " kann nicht in " + path_ + ".1 umbenannt werden: ", 0),
              0u)
        << log.warning();
    EXPECT_NE(log.warning().find("; der Lauf schreibt weiter an das Ende von " + path_),
              std::string::npos);
    log.WriteStamped("neu");
    const std::string text = test::ReadFile(path_);
    ASSERT_EQ(text.substr(0, old_.size()), old_);
    EXPECT_EQ(Unstamped(text.substr(old_.size())), "neu\n");
}

TEST_F(LogRotation, ControlCharactersOfALineAreEscapedInTheFile) {
    {
        LogFile log(path_);
        log.WriteStamped("Bemerkung\n2026-12-13 08:00:00  Fertig GetData\x1b[2J");
    }
    EXPECT_EQ(Unstamped(test::ReadFile(path_)),
              "Bemerkung\\n2026-12-13 08:00:00  Fertig GetData\\e[2J\n");
}

}  // namespace
}  // namespace zs
