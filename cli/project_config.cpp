/*
 * Decides for a folder which folder supplies each configuration file, then turns that choice into
 * a syntax index, an indent unit and a line end. SourcesFor only checks which files exist; its
 * result goes to Load, which reads them. Three maps keep the project found from each folder, the
 * configuration read from each folder and the index built for each set of syntax folders. The maps
 * are filled without a lock, so one object serves one thread at a time.
 */
#include "cli/project_config.h"

#include <algorithm>
#include <system_error>

#include "config/user_settings.h"

namespace alinor::cli {
namespace fs = std::filesystem;

namespace {

// The settings file comes last, so loops that stop at this index (6) visit the syntax files only.
constexpr std::size_t SettingsIndex = ConfigFileCount - 1;

// The table that syntax file i fills.
void TakeTable(std::size_t i, const SyntaxTables& from, SyntaxTables& to) {
    // The cast needs the values of ConfigFile to equal the positions in Folders. An index outside
    // the six cases copies nothing.
    switch (static_cast<ConfigFile>(i)) {
    case ConfigFile::Keywords:
        to.KeywordTable = from.KeywordTable;
        break;
    case ConfigFile::Operators:
        to.OperatorTable = from.OperatorTable;
        break;
    case ConfigFile::Variables:
        to.IndicatorTable = from.IndicatorTable;
        break;
    case ConfigFile::Compiler:
        to.DirectiveTable = from.DirectiveTable;
        break;
    case ConfigFile::IndentAfter:
        to.IndentAfterTable = from.IndentAfterTable;
        break;
    case ConfigFile::IndentBefore:
        to.IndentBeforeTable = from.IndentBeforeTable;
        break;
    }
}

} // namespace

std::string_view ConfigFileName(std::size_t i) {
    // Every index past the syntax names gives the settings file's name; there is no range error.
    return i < ConfigFileNames.size() ? ConfigFileNames[i] : SettingsFileName;
}

std::string DescribeSources(const ConfigSources& sources) {
    std::string text;
    for (std::size_t i = 0; i < ConfigFileCount; ++i) {
        text += ConfigFileName(i);
        text += ": ";
        text += sources.Folders[i] ? sources.Folders[i]->string() : "<built-in>";
        text += '\n';
    }
    return text;
}

fs::path StartFolder(const fs::path& file) {
    // The path is normalized as text only, so ".." goes away but symbolic links are not resolved.
    std::error_code error;
    fs::path full = fs::absolute(file, error).lexically_normal();
    if (error)
        full = file.lexically_normal();
    // A path that is not a folder counts as a file even when it does not exist, so an assumed name
    // works too.
    if (full.has_filename() && !IsFolder(full))
        return full.parent_path();
    // "/a/b/" has no filename, and its parent_path is "/a/b". Both spellings thus give the same
    // map key, while "/" stays "/".
    return full.has_filename() ? full : full.parent_path();
}

fs::path StartFolderForStdin(const std::string& assumedName) {
    if (!assumedName.empty())
        return StartFolder(assumedName);
    std::error_code error;
    fs::path current = fs::current_path(error);
    return error ? fs::path("/") : current;
}

ProjectConfigurations::ProjectConfigurations(std::optional<fs::path> explicitFolder,
                                             std::optional<fs::path> fallback)
    : explicit_(std::move(explicitFolder)), fallback_(std::move(fallback)) {}

// Walks up by recursion and records the answer for each folder passed. With /a/.alinor as the
// nearest, a search from /a/b/c stores it for /a/b/c, /a/b and /a, and a later one from /a/b/d
// stops at /a/b. The reference stays valid because std::map does not move its nodes on insertion.
const std::optional<fs::path>& ProjectConfigurations::NearestProject(const fs::path& folder) {
    if (auto found = projects_.find(folder); found != projects_.end())
        return found->second;
    // Stays empty when the root is reached without a match, and that is recorded as well.
    std::optional<fs::path> project;
    if (fs::path candidate = folder / ProjectFolderName; IsFolder(candidate))
        project = candidate;
    else if (folder.has_relative_path())
        project = NearestProject(folder.parent_path());
    return projects_[folder] = std::move(project);
}

ConfigSources ProjectConfigurations::SourcesFor(const fs::path& folder) {
    ConfigSources sources;
    if (explicit_) {
        sources.Explicit = true;
        // The syntax files are taken from the explicit folder without checking that they exist;
        // only the settings file may be absent. Neither a project nor the fallback is looked at.
        for (std::size_t i = 0; i < SettingsIndex; ++i)
            sources.Folders[i] = explicit_;
        if (Exists(*explicit_ / SettingsFileName))
            sources.Folders[SettingsIndex] = explicit_;
        return sources;
    }
    const std::optional<fs::path>& project = NearestProject(folder);
    // Each file is chosen by itself: a project with only a keyword file supplies that one, and the
    // others come from the fallback or stay built-in.
    for (std::size_t i = 0; i < ConfigFileCount; ++i) {
        if (project && Exists(*project / ConfigFileName(i)))
            sources.Folders[i] = project;
        else if (fallback_ && Exists(*fallback_ / ConfigFileName(i)))
            sources.Folders[i] = fallback_;
    }
    return sources;
}

const Configuration* ProjectConfigurations::FolderConfiguration(const fs::path& folder,
                                                                std::string& error) {
    if (auto found = folders_.find(folder); found != folders_.end())
        return found->second.get();
    auto configuration = std::make_unique<Configuration>();
    // The flag compares paths as spelled, so it is true only for the very path given as explicit
    // folder.
    if (!LoadConfiguration(folder, explicit_ && folder == *explicit_, *configuration, error))
        return nullptr;
    // Stored only after a successful load, so a folder that failed is read again, and reports its
    // error again, on the next call.
    return folders_.emplace(folder, std::move(configuration)).first->second.get();
}

bool ProjectConfigurations::Load(const ConfigSources& sources, LoadedConfiguration& loaded,
                                 std::string& error) {
    // The key leaves out the settings folder, so sources that differ only there share one index.
    ConfigSources syntax = sources;
    syntax.Folders[SettingsIndex].reset();
    auto index = indexes_.find(syntax);
    if (index == indexes_.end()) {
        auto first = syntax.Folders.begin();
        // With a folder for all six syntax files each table is replaced below, so the built-in
        // ones need not be built.
        bool anyBuiltin =
            std::any_of(first, first + SettingsIndex,
                        [](const std::optional<fs::path>& folder) { return !folder; });
        // The built-in tables, each replaced by its folder's where it has one.
        SyntaxTables tables = anyBuiltin ? BuiltinSyntaxTables() : SyntaxTables();
        for (std::size_t i = 0; i < SettingsIndex; ++i) {
            if (!syntax.Folders[i])
                continue;
            const Configuration* from = FolderConfiguration(*syntax.Folders[i], error);
            if (!from)
                return false;
            TakeTable(i, from->Tables, tables);
        }
        // Reached only when every folder has loaded, so a failure leaves no half-filled index
        // behind. The index stays owned by the map, and loaded.Syntax must not outlive this
        // object.
        index = indexes_.emplace(syntax, std::make_unique<SyntaxIndex>(std::move(tables))).first;
    }
    loaded.Syntax = index->second.get();
    // Without a settings folder both fields keep what loaded came with, so a reused one would
    // carry over the unit of an earlier source.
    if (const std::optional<fs::path>& folder = sources.Folders[SettingsIndex]) {
        const Configuration* from = FolderConfiguration(*folder, error);
        if (!from)
            return false;
        loaded.IndentUnit = from->IndentUnit;
        loaded.LineEnd = from->LineEnd;
    }
    return true;
}

} // namespace alinor::cli
