#pragma once
// Where alinor-format takes its syntax tables, indentation unit and line
// ends from.

#include <filesystem>
#include <optional>
#include <string>

#include "config/settings.h"
#include "config/syntax_tables.h"

namespace alinor::cli {

// Whether path is a folder, or anything at all; false when it cannot be examined.
bool IsFolder(const std::filesystem::path& path);
bool Exists(const std::filesystem::path& path);

// The folder of the program file when it holds "Alinor - Keywords.txt" or
// "Alinor.ini"; else $XDG_CONFIG_HOME/alinor (or ~/.config/alinor) when it
// exists; else none, for the built-in defaults only.
std::optional<std::filesystem::path> DefaultConfigFolder();

struct Configuration {
    SyntaxTables Tables;
    std::u16string IndentUnit = u"\t";       // the "Tab" value of Alinor.ini, else a tab
    LineEndMode LineEnd = LineEndMode::CrLf; // its "LineEnd" value, else CR LF
};

// Reads the configuration of folder without writing anything. In an explicit folder
// every syntax file must exist; otherwise a missing one takes its default.
// On failure, error is an English message naming the file.
bool LoadConfiguration(const std::filesystem::path& folder, bool explicitFolder,
                       Configuration& configuration, std::string& error);

} // namespace alinor::cli
