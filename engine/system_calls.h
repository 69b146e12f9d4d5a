#pragma once
// Every system call that the safe replacement makes goes through this table,
// so that a test can make any of them fail.

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

namespace alinor {

struct SystemCalls {
    int (*Open)(const char* path, int flags, mode_t mode);
    ssize_t (*Read)(int fd, void* buffer, size_t size);
    ssize_t (*Write)(int fd, const void* buffer, size_t size);
    int (*Fsync)(int fd);
    int (*Close)(int fd);
    int (*Fchmod)(int fd, mode_t mode);
    int (*Fstat)(int fd, struct stat* info);
    int (*Stat)(const char* path, struct stat* info);
    int (*Lstat)(const char* path, struct stat* info);
    int (*Link)(const char* from, const char* to);
    int (*Rename)(const char* from, const char* to);
    int (*Unlink)(const char* path);
    // realpath(3) into a buffer of PATH_MAX bytes.
    char* (*Realpath)(const char* path, char* resolved);
    int (*Flock)(int fd, int operation);
    int (*Fchown)(int fd, uid_t owner, gid_t group);
    // faccessat(AT_FDCWD, path, mode, AT_EACCESS): with the effective ids.
    int (*Access)(const char* path, int mode);
    ssize_t (*Flistxattr)(int fd, char* names, size_t size);
    ssize_t (*Fgetxattr)(int fd, const char* name, void* value, size_t size);
    int (*Fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
    int (*Futimens)(int fd, const struct timespec times[2]);
};

// The calls of the platform.
const SystemCalls& PlatformCalls();
// The table in use; tests replace entries and restore them.
SystemCalls& Sys();

} // namespace alinor
