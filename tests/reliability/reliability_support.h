#pragma once
// Folders, files and child processes for the reliability tests.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_process.h"
#include "config/settings.h"
#include "config/text_codec.h"
#include "queue/file_job.h"
#include "queue/progress_report.h"
#include "queue/run_flags.h"
#include "support/default_syntax.h"
#include "support/fake_clock.h"
#include "support/fake_window.h"
#include "support/files.h"

namespace alinor::testing {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool UnderSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool UnderSanitizer = true;
#else
inline constexpr bool UnderSanitizer = false;
#endif
#else
inline constexpr bool UnderSanitizer = false;
#endif

struct FileJobRun {
    FileJobResult Result;
    std::string Message;    // UTF-8
    std::string StatusText; // the window's last status text, UTF-8
};

// The desktop program's file job on one source with the default tables,
// nothing waited for.
inline FileJobRun RunFileJob(const fs::path& source, bool backup) {
    Settings settings;
    settings.Backup = backup ? 1 : 0;
    RunFlags flags;
    FakeWindow window;
    FakeClock clock;
    clock.Step = 7;
    ProgressReporter reporter(window, clock);
    FileJobContext context{DefaultSyntax(), settings, flags, window, clock, reporter, {}};
    FileJobResult result = FormatFile(source, context);
    return {result, ToUtf8(context.Message), ToUtf8(window.StatusText())};
}

// A fresh folder per test, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "alinor-reliability-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(path_, ignored))
            if (entry.is_directory(ignored))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& Path() const { return path_; }
    fs::path operator/(const fs::path& name) const { return path_ / name; }

private:
    fs::path path_;
};

struct ChildResult {
    int ExitCode = -1; // 128 + signal when killed
    long PeakKb = 0;   // ru_maxrss of the child
    long StartKb = 0;  // resident size when a forked child started
    double Seconds = 0;
    std::string Text; // what the child wrote to its pipe
    long GrowthKb() const { return PeakKb - StartKb; }
};

struct MemoryUse {
    std::size_t Virtual = 0;  // bytes
    std::size_t Resident = 0; // bytes
};

inline MemoryUse CurrentMemory() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return {pages * page, resident * page};
}

// Limits the address space to what the process has now plus extra bytes.
inline void LimitMemoryGrowth(std::size_t extra) {
    rlim_t limit = CurrentMemory().Virtual + extra;
    struct rlimit rl = {limit, limit};
    ::setrlimit(RLIMIT_AS, &rl);
}

namespace detail {

inline void ReadAll(int fd, std::string& text) {
    char buffer[4096];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
}

inline void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t count = ::write(fd, text.data(), text.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(count));
    }
}

} // namespace detail

// Reads the child's pipe to its end, then waits for the child.
inline ChildResult WaitForChild(pid_t child, int pipe,
                                std::chrono::steady_clock::time_point start) {
    ChildResult result;
    if (pipe >= 0)
        detail::ReadAll(pipe, result.Text);
    int status = 0;
    struct rusage usage {};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.PeakKb = usage.ru_maxrss;
    if (WIFEXITED(status))
        result.ExitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.ExitCode = 128 + WTERMSIG(status);
    return result;
}

// Runs body in a forked child, which ends with its result as exit code and
// passes text back through a pipe; killed by SIGALRM after timeoutSeconds.
// The child's peak memory is its own.
inline ChildResult RunInChild(const std::function<int(std::string& text)>& body,
                              unsigned timeoutSeconds = 120) {
    auto start = std::chrono::steady_clock::now();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ::alarm(timeoutSeconds);
        int code = 1;
        std::string start = std::to_string(CurrentMemory().Resident >> 10) + "\n";
        std::string text;
        try {
            code = body(text);
        } catch (...) {
            code = 99;
        }
        detail::WriteAll(fds[1], start + text);
        ::_exit(code);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        return {};
    }
    ChildResult result = WaitForChild(child, fds[0], start);
    std::size_t line = result.Text.find('\n');
    if (line != std::string::npos) {
        result.StartKb = std::atol(result.Text.c_str());
        result.Text.erase(0, line + 1);
    }
    return result;
}

struct ProgramRun {
    std::vector<std::string> Args; // Args[0]: the program
    fs::path Folder;               // working folder; empty: unchanged
    rlim_t FileSizeLimit = RLIM_INFINITY;
    rlim_t MemoryLimit = RLIM_INFINITY; // address space
    bool KeepErrors = false;            // standard error to the pipe, else to /dev/null
    // False for a run that is killed: the leak check at exit of a sanitized
    // program runs in a helper process of its own, which a kill can leave
    // behind to report on threads that are gone.
    bool LeakCheck = true;
};

// The environment of the current process, with ASAN_OPTIONS extended by
// detect_leaks=0 when the run is not leak-checked.
inline std::vector<std::string> ProgramEnvironment(const ProgramRun& run) {
    std::vector<std::string> env;
    bool seen = false;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        if (!run.LeakCheck && text.starts_with("ASAN_OPTIONS=")) {
            text += ":detect_leaks=0";
            seen = true;
        }
        env.push_back(std::move(text));
    }
    if (!run.LeakCheck && !seen)
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
    return env;
}

// Starts a program with standard input and output on /dev/null and standard
// error on errPipe (or /dev/null). SIGXFSZ is ignored, so that a file size
// limit makes writes fail instead of killing the program.
inline pid_t StartProgram(const ProgramRun& run, int* errPipe = nullptr) {
    std::vector<std::string> args = run.Args;
    std::vector<std::string> env = ProgramEnvironment(run);
    std::vector<char*> argv = detail::PointersOf(args);
    std::vector<char*> envp = detail::PointersOf(env);
    std::string folder = run.Folder.string();
    int fds[2] = {-1, -1};
    if (errPipe && ::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    pid_t child = ::fork();
    if (child != 0) {
        if (errPipe) {
            ::close(fds[1]);
            *errPipe = fds[0];
        }
        return child;
    }
    int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, STDIN_FILENO);
    ::dup2(devNull, STDOUT_FILENO);
    ::dup2(errPipe ? fds[1] : devNull, STDERR_FILENO);
    if (!folder.empty() && ::chdir(folder.c_str()) != 0)
        ::_exit(127);
    // The stop signals as a shell gives them, whatever this process inherited.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        ::signal(sig, SIG_DFL);
    ::signal(SIGXFSZ, SIG_IGN);
    if (run.FileSizeLimit != RLIM_INFINITY) {
        struct rlimit limit = {run.FileSizeLimit, run.FileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (run.MemoryLimit != RLIM_INFINITY) {
        struct rlimit limit = {run.MemoryLimit, run.MemoryLimit};
        ::setrlimit(RLIMIT_AS, &limit);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// Runs a program to its end; Text holds its standard error when kept.
inline ChildResult RunProgram(const ProgramRun& run) {
    auto start = std::chrono::steady_clock::now();
    int errPipe = -1;
    pid_t child = StartProgram(run, run.KeepErrors ? &errPipe : nullptr);
    if (child < 0)
        return {};
    return WaitForChild(child, errPipe, start);
}

} // namespace alinor::testing
