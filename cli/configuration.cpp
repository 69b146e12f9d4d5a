/*
 * Finds the default configuration folder and loads the syntax tables, indentation unit and line
 * ends from a given one. DefaultConfigFolder prefers the folder of the program and falls back to
 * the user's. LoadConfiguration first opens each file as a test, so that a failure can name the
 * file and the system's reason, and only then reads the tables and the settings. Neither function
 * writes to a folder.
 */
#include "cli/configuration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "config/settings.h"
#include "config/user_folder.h"
#include "config/user_settings.h"

namespace alinor::cli {
namespace fs = std::filesystem;

bool IsFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool Exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

namespace {

// The link gives the path of the running program itself, so starting it through a symbolic link
// still leads to the folder of the real file. Where /proc is absent the result is empty.
std::optional<fs::path> ProgramFolder() {
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || program.empty())
        return std::nullopt;
    return program.parent_path();
}

std::optional<fs::path> UserConfigFolder() {
    if (std::optional<fs::path> home = UserConfigHome())
        return *home / "alinor";
    return std::nullopt;
}

// "" when the file is a regular file that can be opened for reading, else
// why not. O_NONBLOCK: a named pipe must not make the open wait for a writer.
std::string OpenProblem(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    struct stat info {};
    // A folder can be opened for reading too, hence the test of the type. It is made on the open
    // descriptor, so it concerns the very file that was opened.
    bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular ? "" : "not a regular file";
}

// The syntax files and Alinor.ini; a file missing from an explicit folder is
// an error only for the syntax files.
bool CheckConfigFiles(const fs::path& folder, bool explicitFolder, std::string& error) {
    for (std::string_view name : ConfigFileNames) {
        fs::path path = folder / name;
        // A missing file is passed over only where a default replaces it. In an explicit folder it
        // goes on to OpenProblem, whose failed open supplies the message.
        if (!explicitFolder && !Exists(path))
            continue;
        if (std::string problem = OpenProblem(path); !problem.empty()) {
            error = path.string() + ": " + problem;
            return false;
        }
    }
    fs::path settings = folder / SettingsFileName;
    if (std::string problem = Exists(settings) ? OpenProblem(settings) : ""; !problem.empty()) {
        error = settings.string() + ": " + problem;
        return false;
    }
    return true;
}

std::string NamedFailure(const fs::path& folder, const SyntaxTablesError& failure) {
    return (folder / ConfigFileName(failure.File)).string() + ": cannot be loaded";
}

} // namespace

std::optional<fs::path> DefaultConfigFolder() {
    if (std::optional<fs::path> folder = ProgramFolder()) {
        // One of the two files is enough to choose the program's folder, and the user's folder is
        // then not looked at.
        if (Exists(*folder / ConfigFileNames[0]) || Exists(*folder / SettingsFileName))
            return folder;
    }
    if (std::optional<fs::path> folder = UserConfigFolder(); folder && IsFolder(*folder))
        return folder;
    return std::nullopt;
}

bool LoadConfiguration(const fs::path& folder, bool explicitFolder, Configuration& configuration,
                       std::string& error) {
    if (!CheckConfigFiles(folder, explicitFolder, error))
        return false;
    // The second argument allows defaults for missing files, the same rule that CheckConfigFiles
    // has just applied; the two must agree.
    if (std::optional<SyntaxTablesError> failure =
            ReadSyntaxTables(folder, !explicitFolder, configuration.Tables)) {
        error = NamedFailure(folder, *failure);
        return false;
    }
    // Only two values are copied out of the settings; the others have no effect on this program.
    Settings settings;
    LoadSettings(folder / SettingsFileName, settings);
    configuration.IndentUnit = settings.IndentUnit;
    configuration.LineEnd = settings.LineEnd;
    return true;
}

} // namespace alinor::cli
