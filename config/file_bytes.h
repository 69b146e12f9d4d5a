#pragma once
// Reading an open file to its end and writing bytes into one, the one way
// the programs read and write whole files.

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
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

} // namespace alinor
