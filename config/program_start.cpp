#include "config/program_start.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>

namespace alinor {
namespace {

bool IsClosed(int fd) {
    return ::fcntl(fd, F_GETFD) < 0 && errno == EBADF;
}

// open gives the lowest free number: fd itself, since those below it are taken.
bool Occupy(int fd) {
    int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0)
        opened = ::open("/", O_PATH | O_DIRECTORY);
    if (opened < 0)
        return false;
    if (opened == fd)
        return true;
    bool moved = ::dup2(opened, fd) == fd;
    ::close(opened);
    return moved;
}

} // namespace

bool OpenClosedStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (IsClosed(fd) && !Occupy(fd))
            return false;
    }
    return true;
}

void ReturnLargeBlocksWhenFreed() {
    // A fixed threshold also keeps the allocator from raising it after the
    // first large block is freed, which would keep later ones in its heap.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

} // namespace alinor
