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

// A folder open for listing and for examining its entries through its own
// descriptor. It is let go while a sub-folder is walked, so that a deep tree
// holds one open folder at a time, and opened again when needed.
class OpenFolder {
public:
    explicit OpenFolder(const fs::path& path) : path_(path) {}
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder() { Close(); }

    // Null with errno set when the folder cannot be opened.
    DIR* Dir() {
        if (dir_ == nullptr)
            dir_ = ::opendir(path_.c_str());
        return dir_;
    }
    int Descriptor() { return Dir() != nullptr ? ::dirfd(dir_) : -1; }
    void Close() {
        if (dir_ != nullptr)
            ::closedir(dir_);
        dir_ = nullptr;
    }

private:
    const fs::path& path_;
    DIR* dir_ = nullptr;
};

class InputWalk {
public:
    InputWalk(const WalkOptions& options, const InputFound& found)
        : options_(options), found_(found) {}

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
        found_(std::move(item));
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
        found_(std::move(item));
    }

    // An entry of a folder, with what stat said of it or why it failed.
    struct Entry {
        fs::path Path;
        struct stat Info {};
        int Error = 0;
    };

    // The entries in the order of their names, each examined and added
    // before the next, so that the first files are known early.
    void AddFolder(const fs::path& folder, const struct stat& info) {
        if (!folders_.insert({info.st_dev, info.st_ino}).second)
            return;
        OpenFolder open(folder);
        std::vector<Listed> names;
        if (!ListFolder(folder, open, names))
            return;
        Entry entry;
        for (const auto& [name, type] : names) {
            bool taken = MatchesExtensions(FileExtension(name), options_.Extensions);
            // A plain file not taken, or a folder not entered: examining it
            // would change nothing.
            if ((type == DT_REG && !taken) || (type == DT_DIR && !options_.Recursive))
                continue;
            Examine(folder, name, open, entry);
            if (entry.Error == 0 && S_ISDIR(entry.Info.st_mode) && options_.Recursive)
                open.Close();
            AddEntry(entry, taken);
        }
    }

    // taken: whether the entry's extension is among those the walk takes.
    void AddEntry(const Entry& entry, bool taken) {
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
        } else if (S_ISREG(entry.Info.st_mode) && taken) {
            AddFile(path, path.string(), entry.Info);
        }
    }

    // A name in a folder and its type as the listing tells it, if it does.
    using Listed = std::pair<std::string, unsigned char>;

    // The names in folder, sorted.
    bool ListFolder(const fs::path& folder, OpenFolder& open, std::vector<Listed>& names) {
        // Listing needs the permission to read the folder, examining its
        // entries the permission to search it.
        struct stat self {};
        if (::stat((folder / ".").c_str(), &self) != 0) {
            AddError(folder.string() + ": " + std::strerror(errno));
            return false;
        }
        DIR* dir = open.Dir();
        if (dir == nullptr) {
            AddError(folder.string() + ": " + std::strerror(errno));
            return false;
        }
        for (;;) {
            errno = 0;
            const dirent* item = ::readdir(dir);
            if (item == nullptr) {
                if (errno == 0)
                    break;
                AddError(folder.string() + ": " + std::strerror(errno));
                return false;
            }
            std::string_view name = item->d_name;
            if (name != "." && name != "..")
                names.emplace_back(name, item->d_type);
        }
        std::sort(names.begin(), names.end());
        return true;
    }

    // Examined through the folder's descriptor rather than by the whole
    // path, unless that path is too long for the system and is to be
    // refused as by its path.
    static void Examine(const fs::path& folder, const std::string& name, OpenFolder& open,
                        Entry& entry) {
        entry.Path = folder / name;
        entry.Error = 0;
        bool byPath = entry.Path.native().size() >= PATH_MAX;
        int descriptor = byPath ? -1 : open.Descriptor();
        if ((descriptor < 0 ? ::stat(entry.Path.c_str(), &entry.Info)
                            : ::fstatat(descriptor, name.c_str(), &entry.Info, 0)) != 0)
            entry.Error = errno;
    }

    const WalkOptions& options_;
    const InputFound& found_;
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

void CollectInputs(const std::vector<std::string>& paths, const WalkOptions& options,
                   const std::string& stdinName, const InputFound& found) {
    InputWalk walk(options, found);
    for (const std::string& path : paths) {
        if (path == "-") {
            InputItem item;
            item.Name = stdinName;
            item.FromStdin = true;
            found(std::move(item));
        } else {
            walk.AddPath(path);
        }
    }
}

} // namespace alinor::cli
