#pragma once
// Folder walks stay inside the folder they were given.

#include <filesystem>

namespace alinor {

// Whether the folder that path leads to, links followed, lies in root (a
// canonical path); false when either cannot be resolved.
bool LeadsInsideFolder(const std::filesystem::path& root, const std::filesystem::path& path);

} // namespace alinor
