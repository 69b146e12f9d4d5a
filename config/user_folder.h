#pragma once
// Where a user's configuration folders are, the one rule of both programs.

#include <filesystem>
#include <optional>

namespace alinor {

// $XDG_CONFIG_HOME when it is an absolute path, else .config in the home
// folder: $HOME, or the user database's when $HOME is unset or empty. None
// when no home folder is known.
std::optional<std::filesystem::path> UserConfigHome();

} // namespace alinor
