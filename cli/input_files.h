#pragma once
// The list of sources named on the command line, folders expanded.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_extensions.h"

namespace alinor::cli {

struct InputItem {
    std::filesystem::path Path; // empty for standard input
    std::string Name;           // as shown in messages and diffs
    bool FromStdin = false;
    std::string Error;    // when set: nothing to format, this message instead
    bool Skipped = false; // Error tells of a link not followed; not a failure
};

struct WalkOptions {
    std::u16string Extensions; // ";"-separated, lower case
    bool Recursive = false;
};

// "pb,PBI" as "pb;pbi".
std::u16string ExtensionList(std::string_view commaSeparated);

using InputFound = std::function<void(InputItem item)>;

// Every path in the given order, each item handed to found as soon as it is
// known: "-" is standard input, a folder gives its matching files sorted by
// name (sub-folders at their place by name when recursive, each folder
// entered once), a file stands for itself. A file reached a second time is
// left out. A walk stays inside the folder given: a link to a folder
// elsewhere is not followed but named. Paths and folders that cannot be
// examined or listed become items holding their message.
void CollectInputs(const std::vector<std::string>& paths, const WalkOptions& options,
                   const std::string& stdinName, const InputFound& found);

} // namespace alinor::cli
