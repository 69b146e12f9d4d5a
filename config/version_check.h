#pragma once
// Offers to replace the configuration files when their installed version
// differs from the program's built-in one.

#include <filesystem>
#include <functional>

namespace alinor {

// Asks whether the configuration files are to be replaced by the new ones;
// true for yes.
using AskUpdateFn = std::function<bool()>;

// Runs once at start-up, before the syntax tables are loaded from folder.
// Nothing is reported: files that cannot be written or deleted are passed over.
void CheckConfigVersion(const std::filesystem::path& folder, const AskUpdateFn& askUpdate);

} // namespace alinor
