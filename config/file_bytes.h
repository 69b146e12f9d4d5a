#pragma once
// Reading an open file to its end, the one way the programs read whole files.

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace alinor {

using ReadCall = ssize_t (*)(int fd, void* buffer, std::size_t size);

// Appends to bytes what fd holds from its offset to its end, read with read
// and retried when interrupted; a regular file's size is reserved first.
// False on a failed read, with its errno in error.
bool ReadToEnd(int fd, std::string& bytes, int& error, ReadCall read = ::read);

} // namespace alinor
