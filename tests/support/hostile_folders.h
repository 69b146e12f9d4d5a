#pragma once
// Folders that the walks must name instead of passing over: ones that only
// an unprivileged user is kept out of, and paths longer than the system allows.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace alinor::testing {

// Permission bits do not bind root: run as root, body runs in a forked child
// that has become user nobody (any test assertion in it is lost, so it returns
// what the test checks as text); otherwise body runs here. Without nobody,
// nullopt and why in reason.
inline std::optional<std::string> RunUnprivileged(const std::function<std::string()>& body,
                                                  std::string& reason) {
    if (::geteuid() != 0)
        return body();
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) {
        reason = "running as root, and there is no user nobody to run as";
        return std::nullopt;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        reason = "no pipe";
        return std::nullopt;
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
        const std::string text = body();
        for (std::size_t done = 0; done < text.size();) {
            ssize_t count = ::write(fds[1], text.data() + done, text.size() - done);
            if (count <= 0)
                ::_exit(4);
            done += static_cast<std::size_t>(count);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t count; (count = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (count > 0)
            text.append(buffer, static_cast<std::size_t>(count));
        else if (errno != EINTR)
            break;
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        reason = WIFEXITED(status) && WEXITSTATUS(status) == 3 ? "cannot become user nobody"
                                                               : "the child as nobody failed";
        return std::nullopt;
    }
    return text;
}

// Folders named level (200 characters) inside each other below base, one
// more than a path of PATH_MAX characters holds, and "x.pb" in the deepest:
// built level by level, since the whole path cannot be named at once.
// Returns base/level/level/... cut where it first reaches PATH_MAX, or ""
// on failure; remove it with RemoveDeepTree.
inline std::string BuildTooLongPath(const std::filesystem::path& base, std::string_view level) {
    const std::string name(level);
    int folder = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
    std::string path = base.string();
    std::string cut;
    while (folder >= 0 && cut.empty()) {
        path += "/" + name;
        if (path.size() >= PATH_MAX)
            cut = path;
        ::mkdirat(folder, name.c_str(), 0755);
        int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = next;
    }
    if (folder < 0)
        return {};
    int file = ::openat(folder, "x.pb", O_WRONLY | O_CREAT, 0644);
    ::close(folder);
    if (file < 0)
        return {};
    ::close(file);
    return cut;
}

// rm works through paths of any length, std::filesystem::remove_all does not.
inline void RemoveDeepTree(const std::filesystem::path& folder) {
    const std::string command = "rm -rf '" + folder.string() + "'";
    [[maybe_unused]] int status = std::system(command.c_str());
}

} // namespace alinor::testing
