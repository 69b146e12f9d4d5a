#include "queue/batch_worker.h"

#include <cerrno>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "config/lower_case.h"
#include "config/text_codec.h"
#include "engine/inside_folder.h"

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
    if (::stat((folder / ".").c_str(), &self) != 0)
        return errno;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        listing.push_back(Examine(folder, it->path().filename()));
    return error.value();
}

std::u16string SystemErrorFr(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return u"accès refusé";
    case ENAMETOOLONG:
        return u"son chemin est trop long";
    case ELOOP:
        return u"trop de liens symboliques";
    case EIO:
        return u"erreur d'entrée-sortie";
    default:
        return u"erreur " + FromUtf8(std::to_string(error));
    }
}

// The last name of a path in quotes, as the status texts show a file.
std::u16string QuotedName(const fs::path& path) {
    fs::path name = path.filename().empty() ? path.parent_path().filename() : path.filename();
    std::u16string quoted = u"\"";
    quoted += FromUtf8((name.empty() ? path : name).native());
    quoted += u'"';
    return quoted;
}

// "un fichier non traité", "2 fichiers non traités".
std::u16string Counted(std::size_t count, std::u16string_view one, std::u16string_view many) {
    if (count == 1)
        return std::u16string(one);
    return FromUtf8(std::to_string(count)) + u" " + std::u16string(many);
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
    passedOver_ = 0;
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

// The reason why a file was not formatted, or a folder entry passed over,
// would be gone with the next status text: the last one stays in the final
// text.
std::u16string BatchWorker::EndText() const {
    std::u16string text = u"Traitement terminé";
    if ((notFormatted_ == 0 && passedOver_ == 0) || lastReason_.empty())
        return text;
    std::u16string counts;
    if (notFormatted_ > 0)
        counts = Counted(notFormatted_, u"un fichier non traité", u"fichiers non traités");
    if (passedOver_ > 0)
        counts += (counts.empty() ? u"" : u", ") +
                  Counted(passedOver_, u"un élément ignoré", u"éléments ignorés");
    if (notFormatted_ + passedOver_ == 1)
        return text + u", " + counts + u" :\n" + lastReason_;
    return text + u", " + counts + u" ; le dernier :\n" + lastReason_;
}

void BatchWorker::PassOver(const fs::path& path, std::u16string_view sentence) {
    ++passedOver_;
    lastReason_ = QuotedName(path) + u"\n" + std::u16string(sentence);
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
        if (error != ENOENT)
            PassOver(folder, u"Dossier non parcouru : " + SystemErrorFr(error) + u".");
        return false;
    }
    bool complete = true;
    for (const ListingEntry& entry : listing) {
        if (flags_.QuitRequested)
            return false;
        if (!ScanEntry(folder, entry, extensions, recursive, depth))
            complete = false;
    }
    return complete;
}

bool BatchWorker::ScanEntry(const fs::path& folder, const ListingEntry& entry,
                            std::u16string_view extensions, bool recursive, int depth) {
    const fs::path path = folder / entry.Name;
    if (entry.Error != 0) {
        PassOver(path, u"Élément non traité : " + SystemErrorFr(entry.Error) + u".");
        return false;
    }
    if (entry.Type == fs::file_type::directory) {
        if (!recursive)
            return true;
        if (entry.IsLink && !LeadsInside(path)) {
            PassOver(path, u"Lien non suivi : il mène hors du dossier " + rootName_ + u".");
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
            PassOver(folder, u"Dossier non parcouru : " + SystemErrorFr(errno) + u".");
        return false;
    }
    alreadyEntered = !enteredFolders_.insert({info.st_dev, info.st_ino}).second;
    return true;
}

void BatchWorker::SetControlsEnabled(bool enabled) {
    for (LockedControl control : LockedControls)
        window_.SetControlEnabled(control, enabled);
}

} // namespace alinor
