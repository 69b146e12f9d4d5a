#include "config/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace alinor {

namespace {

// ReadToEnd with room made first for the size bytes expected.
bool AppendToEnd(int fd, std::string& bytes, std::size_t expected, int& error, ReadCall read) {
    if (expected > 0)
        bytes.reserve(bytes.size() + expected);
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

} // namespace

bool ReadToEnd(int fd, std::string& bytes, int& error, ReadCall read) {
    std::size_t expected = 0;
    struct stat status;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        off_t offset = ::lseek(fd, 0, SEEK_CUR);
        if (offset >= 0 && offset < status.st_size)
            expected = static_cast<std::size_t>(status.st_size - offset);
    }
    return AppendToEnd(fd, bytes, expected, error, read);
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

const FileReadCalls& PlatformReadCalls() {
    static const FileReadCalls calls{
        [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
        [](int fd, struct stat* info) { return ::fstat(fd, info); }, ::read, ::close};
    return calls;
}

bool ReadRegularFile(const std::filesystem::path& path, std::string& bytes, int& error,
                     const FileReadCalls& calls) {
    bytes.clear();
    // O_NONBLOCK: opening a named pipe must not wait for a writer.
    int fd = RetryInterrupted(
        [&] { return calls.Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0); });
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat info;
    bool ok = false;
    if (calls.Fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    else // just opened: the whole file is left to read
        ok = AppendToEnd(fd, bytes, info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0,
                         error, calls.Read);
    // close is not retried: the descriptor is released even on EINTR.
    calls.Close(fd);
    if (!ok)
        bytes.clear();
    return ok;
}

// O_NONBLOCK: a named pipe must not make the open wait for a reader.
bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
    int fd = RetryInterrupted([&] {
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    });
    if (fd < 0)
        return false;
    int error = 0;
    bool ok = WriteAll(fd, bytes, error);
    // close is not retried: the descriptor is released even on EINTR.
    ok = (::close(fd) == 0 || errno == EINTR) && ok;
    return ok;
}

} // namespace alinor
