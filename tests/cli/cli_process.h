/*
 * RunProcess makes three pipes, forks, and lets ExecChild turn the child into the program while
 * Exchange moves the bytes in the parent. Strings and pointer lists are built before the fork,
 * since the child may not allocate memory after it. The outputs are read to their end first and
 * the child is waited for afterwards, because a child blocked on a full pipe would never exit.
 */
#pragma once
// Runs a program as a child process with given input, folder and environment.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace alinor::testing {

struct ProcessResult {
    // Stays -1 when a pipe or the fork fails; 127 also stands for a folder or program that could
    // not be entered or started. A child ended by SIGABRT (6) gives 134.
    int ExitCode = -1; // 128 + signal when killed
    std::string Out;
    std::string Err;
};

namespace detail {

// The pointers lead into the strings' own buffers, so texts must outlive them and stay unchanged.
inline std::vector<char*> PointersOf(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    // execve finds the end of the list by this null pointer.
    pointers.push_back(nullptr);
    return pointers;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] inline void ExecChild(int in, int out, int err, const char* folder, char** argv,
                                   char** envp) {
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    // An empty folder means the parent's current one.
    if (*folder && ::chdir(folder) != 0)
        ::_exit(127);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

// Feeds input and collects both outputs until the child closes them.
inline void Exchange(int in, int out, int err, const std::string& input, ProcessResult& result) {
    std::size_t written = 0;
    // Closing at once lets a child that reads its input see the end of it.
    if (input.empty()) {
        ::close(in);
        in = -1;
    }
    char buffer[65536];
    while (out >= 0 || err >= 0) {
        // poll skips negative descriptors and reports no events for them, so a closed stream just
        // stays in its slot as -1.
        pollfd fds[3] = {{in, POLLOUT, 0}, {out, POLLIN, 0}, {err, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 && errno != EINTR)
            return;
        if (in >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = ::write(in, input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            // A write fails when the child has stopped reading; its outputs are still collected.
            if (n < 0 || written == input.size()) {
                ::close(in);
                in = -1;
            }
        }
        int* fd[2] = {&out, &err};
        std::string* text[2] = {&result.Out, &result.Err};
        for (int i = 0; i < 2; ++i) {
            // A hang-up counts too: once the child has closed its end, the read returns 0 and the
            // stream is closed here.
            if (*fd[i] < 0 || !(fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = ::read(*fd[i], buffer, sizeof buffer);
            if (n > 0) {
                text[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(*fd[i]);
                *fd[i] = -1;
            }
        }
    }
    // Still open when the child closed both outputs before it had taken all the input.
    if (in >= 0)
        ::close(in);
}

} // namespace detail

// args[0] is the program's path; env the whole environment.
inline ProcessResult RunProcess(const std::vector<std::string>& args, const std::string& input,
                                const std::filesystem::path& folder,
                                const std::vector<std::string>& env) {
    ProcessResult result;
    std::vector<std::string> argTexts = args;
    std::vector<std::string> envTexts = env;
    std::vector<char*> argv = detail::PointersOf(argTexts);
    std::vector<char*> envp = detail::PointersOf(envTexts);
    std::string folderText = folder.string();
    int in[2], out[2], err[2];
    // With O_CLOEXEC the original pipe ends vanish at exec, and the program keeps only the copies
    // that dup2 made. The child's ends are closed in the parent further down, or the outputs would
    // never reach their end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return result;
    ::signal(SIGPIPE, SIG_IGN);
    pid_t child = ::fork();
    if (child == 0)
        detail::ExecChild(in[0], out[1], err[1], folderText.c_str(), argv.data(), envp.data());
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (child < 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }
    detail::Exchange(in[1], out[0], err[0], input, result);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // For example, exit(2) gives 2, and an end by SIGSEGV (11) gives 139.
    if (WIFEXITED(status))
        result.ExitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.ExitCode = 128 + WTERMSIG(status);
    return result;
}

} // namespace alinor::testing
