#include "config/file_bytes.h"

#include <sys/stat.h>

namespace alinor {

bool ReadToEnd(int fd, std::string& bytes, int& error, ReadCall read) {
    struct stat status;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        off_t offset = ::lseek(fd, 0, SEEK_CUR);
        if (offset >= 0 && offset < status.st_size)
            bytes.reserve(bytes.size() + static_cast<std::size_t>(status.st_size - offset));
    }
    char block[65536];
    for (;;) {
        ssize_t count = RetryInterrupted([&] { return read(fd, block, sizeof block); });
        if (count < 0) {
            error = errno;
            return false;
        }
        if (count == 0)
            return true;
        bytes.append(block, static_cast<std::size_t>(count));
    }
}

bool WriteAll(int fd, std::string_view bytes, int& error, WriteCall write) {
    while (!bytes.empty()) {
        ssize_t written = RetryInterrupted([&] { return write(fd, bytes.data(), bytes.size()); });
        if (written <= 0) {
            error = written < 0 ? errno : ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace alinor
