#include "config/program_start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace alinor {
namespace {

// What descriptor fd is in the child: 'n' /dev/null opened for the right
// direction, 'p' the pipe it held, '-' closed, '?' anything else.
char Kind(int fd, const struct stat& devNull, const struct stat& pipe) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return '-';
    int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
    if (info.st_rdev == devNull.st_rdev && S_ISCHR(info.st_mode))
        return mode == (fd == 0 ? O_RDONLY : O_WRONLY) ? 'n' : '?';
    return info.st_ino == pipe.st_ino ? 'p' : '?';
}

// In a child whose descriptors 0 to 2 are the pipe's write end, except those
// named in closed: the kind of each after the call, as the child's exit code.
std::string KindsAfterOpening(const std::vector<int>& closed) {
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    struct stat devNull {
    }, pipe{};
    ::stat("/dev/null", &devNull);
    ::fstat(fds[1], &pipe);
    pid_t child = ::fork();
    if (child == 0) {
        for (int fd = 0; fd <= 2; ++fd)
            ::dup2(fds[1], fd);
        ::close(fds[0]);
        ::close(fds[1]);
        for (int fd : closed)
            ::close(fd);
        bool opened = OpenClosedStandardStreams();
        int code = opened ? 0 : 1;
        for (int fd = 0; fd <= 2; ++fd)
            code = code * 4 + std::string("np-?").find(Kind(fd, devNull, pipe));
        ::_exit(code);
    }
    ::close(fds[0]);
    ::close(fds[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        return "killed";
    int code = WEXITSTATUS(status);
    std::string kinds;
    for (int shift = 4; shift >= 0; shift -= 2)
        kinds += "np-?"[(code >> shift) & 3];
    return code >= 64 ? "failed " + kinds : kinds;
}

TEST(StandardStreamsTest, ClosedOnesAreOpenedOnDevNullAndOpenOnesKept) {
    struct Case {
        std::vector<int> Closed;
        std::string Kinds; // of descriptors 0, 1, 2
    };
    const Case cases[] = {
        {{}, "ppp"},     {{0}, "npp"},    {{1}, "pnp"},       {{2}, "ppn"},
        {{0, 2}, "npn"}, {{1, 2}, "pnn"}, {{0, 1, 2}, "nnn"},
    };
    for (const Case& c : cases) {
        std::string closed;
        for (int fd : c.Closed)
            closed += std::to_string(fd);
        EXPECT_EQ(KindsAfterOpening(c.Closed), c.Kinds) << "closed: " << closed;
    }
}

} // namespace
} // namespace alinor
