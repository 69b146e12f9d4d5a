#pragma once
// Whole files read and written, and an open file read to its end or a
// buffer written into one: the one way the programs do either.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace alinor {

// The result of call, called again as long as a signal interrupts it.
template <typename Call> auto RetryInterrupted(Call call) {
    for (;;) {
        auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

using ReadCall = ssize_t (*)(int fd, void* buffer, std::size_t size);
using WriteCall = ssize_t (*)(int fd, const void* buffer, std::size_t size);

// Appends to bytes what fd holds from its offset to its end, read with read
// and retried when interrupted; a regular file's size is reserved first.
// False on a failed read, with its errno in error.
bool ReadToEnd(int fd, std::string& bytes, int& error, ReadCall read = ::read);
// Writes all of bytes at fd's offset, retried when interrupted. False on a
// failed write, with its errno in error (ENOSPC when a write wrote nothing).
bool WriteAll(int fd, std::string_view bytes, int& error, WriteCall write = ::write);

// The calls that reading a whole file makes: the platform's, or a table
// that can make any of them fail.
struct FileReadCalls {
    int (*Open)(const char* path, int flags, mode_t mode);
    int (*Fstat)(int fd, struct stat* info);
    ReadCall Read;
    int (*Close)(int fd);
};
const FileReadCalls& PlatformReadCalls();

// Reads a whole regular file, opened without waiting for the writer of a
// named pipe. False when it cannot be opened or read, or is no regular file,
// with bytes empty and the errno in error (EISDIR for a folder, EINVAL for
// any other kind of file).
bool ReadRegularFile(const std::filesystem::path& path, std::string& bytes, int& error,
                     const FileReadCalls& calls = PlatformReadCalls());
inline bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes) {
    int error = 0;
    return ReadRegularFile(path, bytes, error);
}
// Creates the file or empties an existing one, and writes bytes into it;
// false when it cannot be opened or a write fails.
bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);

} // namespace alinor
