/*
 * Works through the processing queue on a thread of its own. StartProcessing locks the controls
 * and starts RunBatch, which hands each queue entry to ProcessEntry; a folder entry goes through
 * ScanFolder and ScanEntry, which call each other down the tree, and files end up in FormatOne.
 * The bool passed back up decides whether the entry leaves the queue. Counts and the last reason
 * gather in members for the closing status text, and a quit is noticed between entries and between
 * the items of a folder.
 */
#include "queue/batch_worker.h"

#include <cerrno>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "config/text_codec.h"
#include "engine/inside_folder.h"
#include "queue/status_texts.h"

namespace alinor {

namespace fs = std::filesystem;

struct ListingEntry {
    fs::path Name;
    fs::file_type Type = fs::file_type::none; // of the entry a link leads to
    bool IsLink = false;
    int Error = 0; // why it cannot be examined; none for a link leading nowhere or in a circle
};

namespace {

constexpr LockedControl LockedControls[] = {
    LockedControl::QueueList,   LockedControl::AddFilesButton, LockedControl::AddFolderButton,
    LockedControl::StartButton, LockedControl::IndentCombo,    LockedControl::BackupCheck,
};

ListingEntry Examine(const fs::path& folder, fs::path name) {
    ListingEntry entry{std::move(name)};
    const fs::path path = folder / entry.Name;
    struct stat info {};
    entry.IsLink = ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    if (::stat(path.c_str(), &info) != 0)
        entry.Error = errno == ENOENT || errno == ELOOP ? 0 : errno;
    else if (S_ISDIR(info.st_mode))
        entry.Type = fs::file_type::directory;
    else if (S_ISREG(info.st_mode))
        entry.Type = fs::file_type::regular;
    else
        entry.Type = fs::file_type::unknown;
    return entry;
}

// The whole listing, read before any file of the folder is touched, so that
// files written into it meanwhile are not met. 0, or why the folder cannot be
// listed or searched (examining its entries needs the second).
int ReadListing(const fs::path& folder, std::vector<ListingEntry>& listing) {
    struct stat self {};
    // Looking up the dot inside the folder needs search permission on it; without that the names
    // might be listed but none of them examined.
    if (::stat((folder / ".").c_str(), &self) != 0)
        return errno;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        listing.push_back(Examine(folder, it->path().filename()));
    return error.value();
}

bool Formatted(FileJobResult result) {
    return result == FileJobResult::Replaced || result == FileJobResult::Unchanged;
}

fs::path PathOf(const std::u16string& text) {
    return fs::path(ToUtf8(text));
}

} // namespace

BatchWorker::BatchWorker(ProcessingQueue& queue, WindowOperations& window, RunFlags& flags,
                         FormatFunction format, ReasonFunction reason)
    : queue_(queue), window_(window), flags_(flags), format_(std::move(format)),
      reason_(std::move(reason)) {}

BatchWorker::~BatchWorker() {
    if (thread_.joinable())
        thread_.join();
}

void BatchWorker::StartProcessing() {
    if (running_)
        return;
    // A batch that has ended leaves its thread joinable, and assigning over a joinable std::thread
    // terminates the program.
    if (thread_.joinable())
        thread_.join();
    SetControlsEnabled(false);
    // Set before the thread starts: a short batch could otherwise clear it first and leave it true
    // with nothing running.
    running_ = true;
    try {
        thread_ = std::thread([this] {
            RunBatch();
            running_ = false;
        });
    } catch (const std::system_error&) {
        // No thread was started, so what the batch would have undone at its end is undone here.
        running_ = false;
        window_.SetStatusText(std::u16string(RunNotStartedTextFr()));
        SetControlsEnabled(true);
    }
}

void BatchWorker::RunBatch() {
    notFormatted_ = 0;
    passedOver_ = 0;
    lastReason_.clear();
    queue_.RewindQueue();
    while (std::optional<QueueEntry> entry = queue_.NextQueueEntry()) {
        // Removal moves the cursor back, so the next turn gets the entry that slid into the gap;
        // an entry that stays is not tried again in this batch.
        if (ProcessEntry(*entry))
            queue_.RemoveCurrentEntry();
        if (flags_.QuitRequested)
            break;
    }
    window_.SetStatusText(RunEndTextFr(notFormatted_, passedOver_, lastReason_));
    SetControlsEnabled(true);
    if (flags_.AutoQuit)
        flags_.QuitRequested = 1;
}

void BatchWorker::PassOver(const fs::path& path, std::u16string_view sentence) {
    ++passedOver_;
    lastReason_ = AboutEntry(path, sentence);
    window_.SetStatusText(lastReason_);
}

// A link is followed only to a folder inside the one the scan was given.
bool BatchWorker::LeadsInside(const fs::path& path) const {
    return LeadsInsideFolder(root_, path);
}

bool BatchWorker::FormatOne(const fs::path& file) {
    FileJobResult result = format_(file);
    if ((result == FileJobResult::Refused || result == FileJobResult::Failed) && reason_) {
        ++notFormatted_;
        lastReason_ = reason_();
    }
    return Formatted(result);
}

bool BatchWorker::ProcessEntry(const QueueEntry& entry) {
    if (!entry.IsFolder())
        return FormatOne(PathOf(entry.File));
    return ScanFolder(PathOf(entry.Folder), entry.Extensions, entry.Recursive, 0);
}

bool BatchWorker::ScanFolder(const fs::path& folder, std::u16string_view extensions, bool recursive,
                             int depth) {
    if (depth == 0) {
        // Each folder entry of the queue starts a scan of its own, so a folder named by two
        // entries is scanned for both. If canonical fails, root_ becomes empty and no exception is
        // thrown.
        enteredFolders_.clear();
        std::error_code error;
        root_ = fs::canonical(folder, error);
        rootName_ = QuotedName(folder);
    }
    bool alreadyEntered = false;
    if (!EnterFolder(folder, alreadyEntered))
        return false;
    if (alreadyEntered)
        return true;
    std::vector<ListingEntry> listing;
    if (int error = ReadListing(folder, listing); error != 0) {
        // A folder that has vanished is not named, yet the false result keeps its entry in the
        // queue.
        if (error != ENOENT)
            PassOver(folder, PassedOverTextFr(PassedOver::FolderNotListed, error, {}));
        return false;
    }
    bool complete = true;
    for (const ListingEntry& entry : listing) {
        if (flags_.QuitRequested)
            return false;
        // One failure does not end the scan: if the second of three files is refused, the third is
        // still formatted and the result is false.
        if (!ScanEntry(folder, entry, extensions, recursive, depth))
            complete = false;
    }
    return complete;
}

bool BatchWorker::ScanEntry(const fs::path& folder, const ListingEntry& entry,
                            std::u16string_view extensions, bool recursive, int depth) {
    const fs::path path = folder / entry.Name;
    if (entry.Error != 0) {
        PassOver(path, PassedOverTextFr(PassedOver::EntryNotExamined, entry.Error, {}));
        return false;
    }
    if (entry.Type == fs::file_type::directory) {
        if (!recursive)
            return true;
        // Named but counted as done, so a link leading outside does not hold the entry in the
        // queue, as an item that cannot be examined does.
        if (entry.IsLink && !LeadsInside(path)) {
            PassOver(path, PassedOverTextFr(PassedOver::LinkOutside, 0, rootName_));
            return true;
        }
        return ScanFolder(path, extensions, recursive, depth + 1);
    }
    if (entry.Type == fs::file_type::regular &&
        MatchesExtensions(FileExtension(entry.Name), extensions))
        return FormatOne(path);
    return true;
}

// Records the folder's device and inode; false when it cannot be examined
// (named unless nothing is there).
bool BatchWorker::EnterFolder(const fs::path& folder, bool& alreadyEntered) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        if (errno != ENOENT)
            PassOver(folder, PassedOverTextFr(PassedOver::FolderNotListed, errno, {}));
        return false;
    }
    // stat follows links, so a link back to a folder gives the same pair as the folder itself;
    // insert then adds nothing, and a circle ends here.
    alreadyEntered = !enteredFolders_.insert({info.st_dev, info.st_ino}).second;
    return true;
}

void BatchWorker::SetControlsEnabled(bool enabled) {
    for (LockedControl control : LockedControls)
        window_.SetControlEnabled(control, enabled);
}

} // namespace alinor
