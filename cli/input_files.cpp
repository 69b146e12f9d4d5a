#include "cli/input_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <set>
#include <utility>

#include "config/lower_case.h"
#include "config/text_codec.h"
#include "engine/inside_folder.h"

namespace alinor::cli {
namespace fs = std::filesystem;

namespace {

using FileId = std::pair<dev_t, ino_t>;

class InputWalk {
public:
    InputWalk(const WalkOptions& options, std::vector<InputItem>& items)
        : options_(options), items_(items) {}

    void AddPath(const std::string& text) {
        fs::path path(text);
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            AddError(text + ": " + std::strerror(errno));
            return;
        }
        if (S_ISDIR(info.st_mode))
            AddTree(path, text, info);
        else if (S_ISREG(info.st_mode))
            AddFile(path, text, info);
        else
            AddError(text + ": not a regular file");
    }

private:
    void AddError(std::string message, bool skipped = false) {
        InputItem item;
        item.Error = std::move(message);
        item.Skipped = skipped;
        items_.push_back(std::move(item));
    }

    void AddTree(const fs::path& folder, const std::string& text, const struct stat& info) {
        std::error_code error;
        root_ = fs::canonical(folder, error);
        rootText_ = text;
        AddFolder(folder, info);
    }

    // Whether the folder that path leads to lies in the one given.
    bool LeadsInside(const fs::path& path) const { return LeadsInsideFolder(root_, path); }

    static bool IsLink(const fs::path& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    }

    void AddFile(const fs::path& path, std::string name, const struct stat& info) {
        if (!files_.insert({info.st_dev, info.st_ino}).second)
            return;
        InputItem item;
        item.Path = path;
        item.Name = std::move(name);
        items_.push_back(std::move(item));
    }

    // An entry of a folder, with what stat said of it or why it failed.
    struct Entry {
        std::string Name;
        fs::path Path;
        struct stat Info {};
        int Error = 0;
    };

    void AddFolder(const fs::path& folder, const struct stat& info) {
        if (!folders_.insert({info.st_dev, info.st_ino}).second)
            return;
        std::vector<Entry> entries;
        if (!ListFolder(folder, entries))
            return;
        for (const Entry& entry : entries)
            AddEntry(entry);
    }

    void AddEntry(const Entry& entry) {
        const fs::path& path = entry.Path;
        if (entry.Error != 0) {
            // A link that leads nowhere or only to links, or an entry gone
            // meanwhile, holds nothing to format.
            if (entry.Error != ENOENT && entry.Error != ELOOP)
                AddError(path.string() + ": " + std::strerror(entry.Error));
            return;
        }
        if (S_ISDIR(entry.Info.st_mode)) {
            if (!options_.Recursive)
                return;
            if (IsLink(path) && !LeadsInside(path))
                AddError(path.string() + ": skipped: link leads outside " + rootText_, true);
            else
                AddFolder(path, entry.Info);
        } else if (S_ISREG(entry.Info.st_mode) &&
                   MatchesExtensions(FileExtension(entry.Name), options_.Extensions)) {
            AddFile(path, path.string(), entry.Info);
        }
    }

    // The entries of folder in the order of their names, each examined
    // through the folder's own descriptor rather than by its whole path.
    bool ListFolder(const fs::path& folder, std::vector<Entry>& entries) {
        // Listing needs the permission to read the folder, examining its
        // entries the permission to search it.
        struct stat self {};
        if (::stat((folder / ".").c_str(), &self) != 0) {
            AddError(folder.string() + ": " + std::strerror(errno));
            return false;
        }
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) {
            AddError(folder.string() + ": " + std::strerror(errno));
            return false;
        }
        int error = 0;
        for (;;) {
            errno = 0;
            const dirent* item = ::readdir(dir);
            if (item == nullptr) {
                error = errno;
                break;
            }
            std::string_view name = item->d_name;
            if (name != "." && name != "..")
                entries.emplace_back().Name = name;
        }
        if (error != 0) {
            ::closedir(dir);
            AddError(folder.string() + ": " + std::strerror(error));
            return false;
        }
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.Name < b.Name; });
        for (Entry& entry : entries) {
            entry.Path = folder / entry.Name;
            // A whole path too long for the system is refused as by its path.
            bool tooLong = entry.Path.native().size() >= PATH_MAX;
            if ((tooLong ? ::stat(entry.Path.c_str(), &entry.Info)
                         : ::fstatat(::dirfd(dir), entry.Name.c_str(), &entry.Info, 0)) != 0)
                entry.Error = errno;
        }
        ::closedir(dir);
        return true;
    }

    const WalkOptions& options_;
    std::vector<InputItem>& items_;
    std::set<FileId> folders_;
    std::set<FileId> files_;
    fs::path root_;        // the folder given, links resolved
    std::string rootText_; // as given
};

} // namespace

std::u16string ExtensionList(std::string_view commaSeparated) {
    std::u16string list = LowerCase(DecodeUtf8(commaSeparated));
    std::replace(list.begin(), list.end(), u',', u';');
    return list;
}

std::vector<InputItem> CollectInputs(const std::vector<std::string>& paths,
                                     const WalkOptions& options, const std::string& stdinName) {
    std::vector<InputItem> items;
    InputWalk walk(options, items);
    for (const std::string& path : paths) {
        if (path == "-") {
            InputItem item;
            item.Name = stdinName;
            item.FromStdin = true;
            items.push_back(std::move(item));
        } else {
            walk.AddPath(path);
        }
    }
    return items;
}

} // namespace alinor::cli
