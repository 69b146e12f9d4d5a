#include "queue/batch_worker.h"

#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "config/lower_case.h"
#include "config/text_codec.h"

namespace alinor {
namespace {

namespace fs = std::filesystem;

constexpr LockedControl LockedControls[] = {
    LockedControl::QueueList,   LockedControl::AddFilesButton, LockedControl::AddFolderButton,
    LockedControl::StartButton, LockedControl::IndentCombo,    LockedControl::BackupCheck,
};

struct ListingEntry {
    fs::path Name;
    fs::file_type Type = fs::file_type::none; // of the entry a link leads to
};

// The whole listing, read before any file of the folder is touched, so that
// files written into it meanwhile are not met.
bool ReadListing(const fs::path& folder, std::vector<ListingEntry>& listing) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code statusError;
        fs::file_status status = it->status(statusError);
        listing.push_back(
            {it->path().filename(), statusError ? fs::file_type::none : status.type()});
    }
    return !error;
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
    if (thread_.joinable())
        thread_.join();
    SetControlsEnabled(false);
    running_ = true;
    try {
        thread_ = std::thread([this] {
            RunBatch();
            running_ = false;
        });
    } catch (const std::system_error&) {
        running_ = false;
        window_.SetStatusText(u"Le traitement n'a pas pu démarrer.");
        SetControlsEnabled(true);
    }
}

void BatchWorker::RunBatch() {
    notFormatted_ = 0;
    lastReason_.clear();
    queue_.RewindQueue();
    while (std::optional<QueueEntry> entry = queue_.NextQueueEntry()) {
        if (ProcessEntry(*entry))
            queue_.RemoveCurrentEntry();
        if (flags_.QuitRequested)
            break;
    }
    window_.SetStatusText(EndText());
    SetControlsEnabled(true);
    if (flags_.AutoQuit)
        flags_.QuitRequested = 1;
}

// The reason why a file was not formatted would be gone with the next
// status text: the last one stays in the final text.
std::u16string BatchWorker::EndText() const {
    std::u16string text = u"Traitement terminé";
    if (notFormatted_ == 0 || lastReason_.empty())
        return text;
    if (notFormatted_ == 1)
        return text + u", un fichier non traité :\n" + lastReason_;
    return text + u", " + FromUtf8(std::to_string(notFormatted_)) +
           u" fichiers non traités ; le dernier :\n" + lastReason_;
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
    if (depth == 0)
        enteredFolders_.clear();
    bool alreadyEntered = false;
    if (!EnterFolder(folder, alreadyEntered))
        return false;
    if (alreadyEntered)
        return true;
    std::vector<ListingEntry> listing;
    if (!ReadListing(folder, listing))
        return false;
    bool complete = true;
    for (const ListingEntry& entry : listing) {
        if (flags_.QuitRequested)
            return false;
        if (entry.Type == fs::file_type::directory) {
            if (recursive && !ScanFolder(folder / entry.Name, extensions, recursive, depth + 1))
                complete = false;
        } else if (entry.Type == fs::file_type::regular &&
                   MatchesExtensions(FileExtension(entry.Name), extensions)) {
            if (!FormatOne(folder / entry.Name))
                complete = false;
        }
    }
    return complete;
}

// Records the folder's device and inode; false when it cannot be examined.
bool BatchWorker::EnterFolder(const fs::path& folder, bool& alreadyEntered) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return false;
    alreadyEntered = !enteredFolders_.insert({info.st_dev, info.st_ino}).second;
    return true;
}

void BatchWorker::SetControlsEnabled(bool enabled) {
    for (LockedControl control : LockedControls)
        window_.SetControlEnabled(control, enabled);
}

} // namespace alinor
