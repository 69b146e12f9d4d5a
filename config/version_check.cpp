#include "config/version_check.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

#include <unistd.h>

#include "config/file_bytes.h"
#include "config/preference_file.h"
#include "config/syntax_tables.h"

namespace alinor {

namespace {

namespace fs = std::filesystem;

// -1 when nothing exists at path, -2 for a folder, else the size in bytes.
std::int64_t PathSize(const fs::path& path) {
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status))
        return -1;
    if (fs::is_directory(status))
        return -2;
    std::uintmax_t size = fs::file_size(path, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

bool WriteVersionText(const fs::path& path) {
    return WriteWholeFile(path, BuiltinVersionText());
}

std::int32_t ReadVersion(const fs::path& path) {
    PreferenceFile file;
    file.Open(path);
    std::int32_t version = file.GetNumber(u"Version", 0);
    file.Close();
    return version;
}

// The number that the built-in version text holds.
std::int32_t BuiltinVersionNumber() {
    for (const PreferenceItem& item : ParsePreferenceText(BuiltinVersionText())) {
        if (item.Kind == PreferenceItem::ItemKind::Entry && item.Key == "Version")
            return static_cast<std::int32_t>(std::strtol(item.Value.c_str(), nullptr, 10));
    }
    return 0;
}

bool AnyConfigFileCounts(const fs::path& folder) {
    for (std::string_view name : ConfigFileNames) {
        if (PathSize(folder / name) > 0)
            return true;
    }
    return false;
}

void DeleteConfigFiles(const fs::path& folder) {
    for (std::string_view name : ConfigFileNames)
        ::unlink((folder / name).c_str());
}

} // namespace

void CheckConfigVersion(const fs::path& folder, const AskUpdateFn& askUpdate) {
    const fs::path versionFile = folder / VersionFileName;
    std::int32_t installedVersion = 0;
    // The built-in number is read from memory, not from a copy of the text
    // written beside the version file: two programs started together would
    // share that copy, and one could read it empty and ask.
    const std::int32_t builtinVersion = BuiltinVersionNumber();
    if (PathSize(versionFile) == -1)
        WriteVersionText(versionFile);
    else
        installedVersion = ReadVersion(versionFile);
    if (installedVersion == builtinVersion)
        return;
    bool yes = !AnyConfigFileCounts(folder) || askUpdate();
    if (!yes)
        return;
    DeleteConfigFiles(folder);
    WriteVersionText(versionFile);
}

} // namespace alinor
