#pragma once
// The configuration of each source: the nearest ".alinor" folder of a
// project, file by file over the folder that alinor-format uses everywhere
// else, each distinct configuration loaded once.

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cli/configuration.h"
#include "engine/syntax_index.h"

namespace alinor::cli {

inline constexpr std::string_view ProjectFolderName = ".alinor";
inline constexpr std::size_t ConfigFileCount = 7; // the six syntax files, then Alinor.ini

// The folder that each of the seven files is read from; none for a built-in default.
struct ConfigSources {
    std::array<std::optional<std::filesystem::path>, ConfigFileCount> Folders;
    bool Explicit = false; // every file from --config

    auto operator<=>(const ConfigSources&) const = default;
};

// The name of file i: a syntax file's, then "Alinor.ini".
std::string_view ConfigFileName(std::size_t i);

// "NAME: FOLDER" for each of the seven files, "<built-in>" for a default.
std::string DescribeSources(const ConfigSources& sources);

struct LoadedConfiguration {
    const SyntaxIndex* Syntax = nullptr;
    std::u16string IndentUnit = u"\t"; // when no Alinor.ini is found
    LineEndMode LineEnd = LineEndMode::CrLf;
};

class ProjectConfigurations {
public:
    // explicitFolder: --config; fallback: the folder of today's rule, if any.
    ProjectConfigurations(std::optional<std::filesystem::path> explicitFolder,
                          std::optional<std::filesystem::path> fallback);

    // Where the files of a source in folder come from.
    ConfigSources SourcesFor(const std::filesystem::path& folder);
    // The tables and unit of sources into a fresh loaded, read on first use;
    // false with error set when a file cannot be loaded.
    bool Load(const ConfigSources& sources, LoadedConfiguration& loaded, std::string& error);

private:
    const std::optional<std::filesystem::path>& NearestProject(const std::filesystem::path& folder);
    const Configuration* FolderConfiguration(const std::filesystem::path& folder,
                                             std::string& error);

    std::optional<std::filesystem::path> explicit_;
    std::optional<std::filesystem::path> fallback_;
    std::map<std::filesystem::path, std::optional<std::filesystem::path>> projects_;
    std::map<std::filesystem::path, std::unique_ptr<Configuration>> folders_;
    std::map<ConfigSources, std::unique_ptr<SyntaxIndex>> indexes_;
};

// The folder whose ".alinor" is looked for first: the folder of a source
// file, or for standard input the folder of assumedName, else the current one.
std::filesystem::path StartFolder(const std::filesystem::path& file);
std::filesystem::path StartFolderForStdin(const std::string& assumedName);

} // namespace alinor::cli
