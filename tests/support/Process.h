#pragma once

#include <map>
#include <string>
#include <vector>

namespace zs::test {

struct ProcessResult {
    int exitCode = -1;  ///< -1 when killed by a signal
    int signal = 0;
    std::string output;  ///< standard output
    std::string errors;  ///< standard error
};

/// Runs a program to its end, capturing both streams. `env` entries are added to (or, with an
/// empty value, removed from) this process's environment.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env = {},
                         const std::string& workingDir = {});

/// The same, with standard output on a pipe whose reader has gone (as in `| head -2` once the
/// two lines are read): every write to it fails. `output` stays empty.
ProcessResult RunProcessWithClosedOutput(const std::string& program,
                                         const std::vector<std::string>& args,
                                         const std::map<std::string, std::string>& env = {},
                                         const std::string& workingDir = {});

/// Path of a program built beside the tests (e.g. "zeitsync", "zeitsync-standin").
std::string BuiltProgram(const std::string& name);

/// A fresh temporary directory, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);

}  // namespace zs::test

namespace zs::test {

/// A program running in the background whose standard output the test watches, e.g. to kill
/// it at a chosen point of its run.
class BackgroundProcess {
  public:
    BackgroundProcess(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {},
                      const std::string& workingDir = {});
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    /// Reads standard output until it contains `text`; false when the program ended or
    /// `timeoutMs` passed first.
    bool WaitForOutput(const std::string& text, int timeoutMs);
    /// Waits until the program has used `ticks` clock ticks of processor time more than when
    /// called: the sign that it is busy inside a loop it cannot leave (a database trigger that
    /// never ends), where the test wants to stop it. False when it ended or `timeoutMs` passed.
    bool WaitForBusy(long ticks, int timeoutMs);
    /// Sends SIGKILL: the program stops where it stands, as in a crash or power cut.
    void Kill();
    /// Sends `signalNumber` (SIGTERM, SIGINT: a scheduler's stop, Ctrl-C).
    void Signal(int signalNumber);
    /// Waits for the end and returns what the program wrote.
    ProcessResult Wait();

  private:
    void ReadAvailable(int timeoutMs);
    long CpuTicks() const;
    int pid_ = -1;
    int out_ = -1;
    ProcessResult result_;
    bool finished_ = false;
};

}  // namespace zs::test
