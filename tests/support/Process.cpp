/*
 * Starts child processes with posix_spawn, with standard input on /dev/null and the given
 * environment laid over the test's own, and collects their output through pipes. RunProcess reads
 * standard output and standard error together until both end, and only then reaps the child.
 * RunProcessWithClosedOutput closes the reading end of standard output before the start and reads
 * only standard error. BackgroundProcess keeps a pipe to standard output, sends standard error to
 * /dev/null and reads when asked. Wait drains the pipe, reaps the child once and marks it
 * finished, after which Kill and Signal do nothing.
 */
#include "support/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace zs::test {
namespace {

// env is laid over the test's environment, and an empty value removes the name: {"HOME", ""}
// starts the child without HOME. Entries without '=' are dropped, and the result is sorted by
// name.
std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        if (eq != std::string::npos)
            merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
        if (v.empty())
            merged.erase(k);
        else
            merged[k] = v;
    }
    std::vector<std::string> out;
    for (const auto& [k, v] : merged)
        out.push_back(k + "=" + v);
    return out;
}

// Waits for the child to end and records how it ended.
void Reap(pid_t pid, ProcessResult& result) {
    int status = 0;
    // Blocks until the child ends. exitCode is set only for a normal exit, and signal only for an
    // end by a signal.
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
}

// Starts `program` with standard output on `outFd` and standard error on `errFd` (-1: none);
// both write ends are closed here, also when the start fails.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env, const std::string& workingDir, int outFd,
            int errFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipes carry O_CLOEXEC. The copies on 1 and 2 lose that flag while the originals close at
    // exec, so the child holds only its standard streams, and the reader sees end of file once the
    // child ends.
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    if (errFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A child that reads standard input gets end of file at once.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());

    // argv[0] is the program path itself.
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore = MergedEnvironment(env);
    std::vector<char*> envp;
    for (auto& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write ends, or its reads would never see end of file. This also
    // happens when the start fails.
    close(outFd);
    if (errFd >= 0)
        close(errFd);
    if (rc != 0)
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    return pid;
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env,
                         const std::string& workingDir) {
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = 0;
    try {
        pid = Spawn(program, args, env, workingDir, outPipe[1], errPipe[1]);
    } catch (...) {
        close(outPipe[0]);
        close(errPipe[0]);
        throw;
    }

    ProcessResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.output, &result.errors};
    int open = 2;
    while (open > 0) {
        // An interrupted poll is retried.
        if (poll(fds, 2, -1) < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP alone still leads to a read, which returns 0 and closes that side. Reading
            // both pipes in one loop keeps a child that fills one of them from blocking.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    Reap(pid, result);
    return result;
}

ProcessResult RunProcessWithClosedOutput(const std::string& program,
                                         const std::vector<std::string>& args,
                                         const std::map<std::string, std::string>& env,
                                         const std::string& workingDir) {
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // With no reading end open, the child's writes to standard output fail with EPIPE, and SIGPIPE
    // ends the child unless it ignores that signal.
    close(outPipe[0]);
    pid_t pid = 0;
    try {
        pid = Spawn(program, args, env, workingDir, outPipe[1], errPipe[1]);
    } catch (...) {
        close(errPipe[0]);
        throw;
    }
    ProcessResult result;
    char buf[4096];
    // Reads until end of file. EINTR retries the read, and any other error stops reading.
    for (ssize_t n; (n = read(errPipe[0], buf, sizeof buf)) != 0;) {
        if (n > 0)
            result.errors.append(buf, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    }
    close(errPipe[0]);
    Reap(pid, result);
    return result;
}

std::string BuiltProgram(const std::string& name) {
    const char* dir = std::getenv("ZEITSYNC_BINARY_DIR");
    // The environment variable overrides the directory fixed at compile time.
    return std::string(dir ? dir : ZEITSYNC_BINARY_DIR) + "/" + name;
}

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "zeitsync-XXXXXX").string();
    // mkdtemp replaces the six X in place with a unique name and creates the directory with mode
    // 0700.
    if (mkdtemp(templ.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    // A missing or unreadable file gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace zs::test

namespace zs::test {

BackgroundProcess::BackgroundProcess(const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::map<std::string, std::string>& env,
                                     const std::string& workingDir) {
    int outPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    try {
        pid_ = Spawn(program, args, env, workingDir, outPipe[1], -1);
    } catch (...) {
        close(outPipe[0]);
        throw;
    }
    out_ = outPipe[0];
}

BackgroundProcess::~BackgroundProcess() {
    // Kills and reaps a child not yet waited for, so it does not outlive the object.
    if (!finished_) {
        Kill();
        Wait();
    }
}

void BackgroundProcess::ReadAvailable(int timeoutMs) {
    if (out_ < 0)
        return;
    pollfd fd{out_, POLLIN, 0};
    // Waits up to timeoutMs, or without limit for -1. Each call does one read of at most 4096
    // bytes.
    if (poll(&fd, 1, timeoutMs) <= 0)
        return;
    char buf[4096];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n > 0) {
        result_.output.append(buf, static_cast<std::size_t>(n));
    } else {
        // On end of file or an error the pipe is closed, and later calls return at once.
        close(out_);
        out_ = -1;
    }
}

bool BackgroundProcess::WaitForOutput(const std::string& text, int timeoutMs) {
    // waited grows by 10 per step even when data makes poll return sooner, so a child that writes
    // a lot can end the wait before timeoutMs have passed.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (result_.output.find(text) != std::string::npos)
            return true;
        if (out_ < 0)
            return false;
        ReadAvailable(10);
    }
    return result_.output.find(text) != std::string::npos;
}

// Fields 14 and 15 of /proc/PID/stat, behind the parenthesised command name.
long BackgroundProcess::CpuTicks() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last ')' ends the command name, which may itself hold blanks or parentheses. Field 3
    // starts two characters later.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    // Fields are counted from 3: field 14 is user time and field 15 system time, both in clock
    // ticks.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

bool BackgroundProcess::WaitForBusy(long ticks, int timeoutMs) {
    // Counts from this call: with ticks 5, it returns true once the child has used 5 more ticks.
    // It returns -1 from CpuTicks, and then false here, when /proc cannot be read.
    const long start = CpuTicks();
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (start < 0 || finished_)
            return false;
        if (CpuTicks() - start >= ticks)
            return true;
        // Reading meanwhile keeps a writing child from blocking on a full pipe.
        if (out_ >= 0)
            ReadAvailable(10);
        else
            usleep(10'000);
    }
    return false;
}

void BackgroundProcess::Kill() {
    // After reaping, the pid may belong to another process, so no signal is sent then.
    if (pid_ > 0 && !finished_)
        kill(pid_, SIGKILL);
}

void BackgroundProcess::Signal(int signalNumber) {
    if (pid_ > 0 && !finished_)
        kill(pid_, signalNumber);
}

ProcessResult BackgroundProcess::Wait() {
    // Standard output is read to end of file first, which also keeps a writing child from stalling
    // before it ends.
    while (out_ >= 0)
        ReadAvailable(-1);
    if (!finished_) {
        // The child is reaped only once, and later calls return the stored result.
        Reap(pid_, result_);
        finished_ = true;
    }
    return result_;
}

}  // namespace zs::test
