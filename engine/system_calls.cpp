/*
 * Holds a constant table of the platform's calls and a writable copy of it, which Sys hands out by
 * reference, so a replaced entry stays in force until it is restored.
 */
#include "engine/system_calls.h"

#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace alinor {
namespace {

// open is variadic, so its address does not fit the three-parameter pointer.
int OpenFile(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
char* ResolvePath(const char* path, char* resolved) {
    return ::realpath(path, resolved);
}
int MayAccess(const char* path, int mode) {
    return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS);
}

// Filled by position, in member order; Fsync and Close share a type, so swapping them would still
// compile.
constexpr SystemCalls Platform = {
    OpenFile, ::read,    ::write,      ::fsync,     ::close,     ::fchmod,    ::fstat,
    ::stat,   ::lstat,   ::link,       ::rename,    ::unlink,    ResolvePath, ::flock,
    ::fchown, MayAccess, ::flistxattr, ::fgetxattr, ::fsetxattr, ::futimens,
};

SystemCalls current = Platform;

} // namespace

const SystemCalls& PlatformCalls() {
    return Platform;
}
SystemCalls& Sys() {
    return current;
}

} // namespace alinor
