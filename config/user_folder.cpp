/*
 * Takes the first usable source, the environment before the user database, without checking that
 * the folder exists.
 */
#include "config/user_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace alinor {

std::optional<std::filesystem::path> UserConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty value fails this test and is passed over.
    if (xdg && *xdg == '/')
        return std::filesystem::path(xdg);
    const char* home = std::getenv("HOME");
    if (home && *home)
        return std::filesystem::path(home) / ".config";
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return std::filesystem::path(entry->pw_dir) / ".config";
    return std::nullopt;
}

} // namespace alinor
