/*
 * Resolves the links of a path and compares it with the root as text, both ending in a slash, so
 * /a/bc is not inside /a/b.
 */
#include "engine/inside_folder.h"

#include <string>

namespace alinor {

bool LeadsInsideFolder(const std::filesystem::path& root, const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path target = std::filesystem::canonical(path, error);
    if (error || root.empty())
        return false;
    std::string inside = root.native();
    if (inside.back() != '/')
        inside += '/';
    return (target.native() + '/').starts_with(inside);
}

} // namespace alinor
