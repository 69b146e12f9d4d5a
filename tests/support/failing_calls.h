/*
 * Swaps the entries of the table behind Sys() for wrappers that first ask a test's decision
 * function whether the call is to fail. A wrapper told to fail returns the error value and makes
 * no call; otherwise it passes its arguments on to the same entry of PlatformCalls(). The wrappers
 * share one global decision, so installing another replaces the first for all of them.
 */
#pragma once
// Routes every system call of the safe replacement through one decision, so
// that a test can make any of them fail.

#include <type_traits>

#include "engine/system_calls.h"

namespace alinor::testing {

// The order is tied to the name table in NameOf, so a new enumerator needs a name at the same
// place.
enum class Call {
    Open,
    Read,
    Write,
    Fsync,
    Close,
    Fchmod,
    Fstat,
    Stat,
    Lstat,
    Link,
    Rename,
    Unlink,
    Realpath,
    Flock,
    Fchown,
    Access,
    Flistxattr,
    Fgetxattr,
    Fsetxattr,
    Futimens
};

inline const char* NameOf(Call call) {
    // Indexed by the enumerator's value: Call::Fsync is 3 and gives "fsync".
    static const char* const names[] = {
        "open",   "read",   "write",      "fsync",     "close",     "fchmod",   "fstat",
        "stat",   "lstat",  "link",       "rename",    "unlink",    "realpath", "flock",
        "fchown", "access", "flistxattr", "fgetxattr", "fsetxattr", "futimens"};
    return names[static_cast<int>(call)];
}

// True when the call is to fail; errno is then set by the decision.
using FailDecision = bool (*)(Call call);

namespace detail {

// Null until RouteEveryCallThrough sets it; the wrappers call it without a check.
inline FailDecision Decision = nullptr;

// Each instantiation is a plain function that cannot capture anything, which is why the decision
// is a global and the call's kind a template argument.
template <Call Kind, auto Member, typename... Args> auto Failing(Args... args) {
    using Result = decltype((PlatformCalls().*Member)(args...));
    // A pointer result fails as nullptr, as for realpath, and other results as -1.
    if (Decision(Kind)) {
        if constexpr (std::is_pointer_v<Result>)
            return Result{nullptr};
        else
            return Result{-1};
    }
    // Goes through PlatformCalls() because Sys() now holds this wrapper, which would call itself
    // without end.
    return (PlatformCalls().*Member)(args...);
}

} // namespace detail

// Replaces every entry of Sys(); PlatformCalls() restores them.
inline void RouteEveryCallThrough(FailDecision decide) {
    using detail::Failing;
    // Set before the entries are swapped, so a wrapper finds its decision as soon as it can be
    // reached.
    detail::Decision = decide;
    SystemCalls& s = Sys();
    s.Open = Failing<Call::Open, &SystemCalls::Open, const char*, int, mode_t>;
    s.Read = Failing<Call::Read, &SystemCalls::Read, int, void*, size_t>;
    s.Write = Failing<Call::Write, &SystemCalls::Write, int, const void*, size_t>;
    s.Fsync = Failing<Call::Fsync, &SystemCalls::Fsync, int>;
    s.Close = Failing<Call::Close, &SystemCalls::Close, int>;
    s.Fchmod = Failing<Call::Fchmod, &SystemCalls::Fchmod, int, mode_t>;
    s.Fstat = Failing<Call::Fstat, &SystemCalls::Fstat, int, struct stat*>;
    s.Stat = Failing<Call::Stat, &SystemCalls::Stat, const char*, struct stat*>;
    s.Lstat = Failing<Call::Lstat, &SystemCalls::Lstat, const char*, struct stat*>;
    s.Link = Failing<Call::Link, &SystemCalls::Link, const char*, const char*>;
    s.Rename = Failing<Call::Rename, &SystemCalls::Rename, const char*, const char*>;
    s.Unlink = Failing<Call::Unlink, &SystemCalls::Unlink, const char*>;
    s.Realpath = Failing<Call::Realpath, &SystemCalls::Realpath, const char*, char*>;
    s.Flock = Failing<Call::Flock, &SystemCalls::Flock, int, int>;
    s.Fchown = Failing<Call::Fchown, &SystemCalls::Fchown, int, uid_t, gid_t>;
    s.Access = Failing<Call::Access, &SystemCalls::Access, const char*, int>;
    s.Flistxattr = Failing<Call::Flistxattr, &SystemCalls::Flistxattr, int, char*, size_t>;
    s.Fgetxattr =
        Failing<Call::Fgetxattr, &SystemCalls::Fgetxattr, int, const char*, void*, size_t>;
    s.Fsetxattr = Failing<Call::Fsetxattr, &SystemCalls::Fsetxattr, int, const char*, const void*,
                          size_t, int>;
    s.Futimens = Failing<Call::Futimens, &SystemCalls::Futimens, int, const struct timespec*>;
}

} // namespace alinor::testing
