#include "engine/safe_replace.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

#include "config/text_codec.h"
#include "engine/system_calls.h"

namespace alinor {
namespace {

constexpr mode_t PermissionBits = 07777;
constexpr std::size_t MaxNameStem = 200; // keeps temporary names within NAME_MAX
constexpr int UniqueNameAttempts = 100;

std::string FolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().native();
    return folder.empty() ? std::string(".") : folder;
}

std::string NameOf(const std::string& path) {
    return std::filesystem::path(path).filename().native();
}

bool Exists(const std::string& path) {
    struct stat info;
    return Sys().Lstat(path.c_str(), &info) == 0;
}

void RemoveName(const std::string& path) {
    if (!path.empty())
        Sys().Unlink(path.c_str());
}

int CloseFile(int fd) {
    // Linux releases the descriptor even when close fails: never retry.
    return Sys().Close(fd);
}

bool WriteAll(int fd, std::string_view bytes, int& error) {
    while (!bytes.empty()) {
        ssize_t written = Sys().Write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = written < 0 ? errno : ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool ReadAll(int fd, std::string& bytes, int& error) {
    char chunk[65536];
    for (;;) {
        ssize_t got = Sys().Read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            return false;
        }
        if (got == 0)
            return true;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

// Sets the mode, accepting a file system that refuses fchmod but already
// gives the file the wanted mode.
bool SetMode(int fd, mode_t mode, int& error) {
    if (Sys().Fchmod(fd, mode) == 0)
        return true;
    error = errno;
    struct stat info;
    return Sys().Fstat(fd, &info) == 0 && (info.st_mode & PermissionBits) == mode;
}

// Fills an open file, sets its mode, flushes it to the disk and closes it.
bool FillFile(int fd, std::string_view bytes, mode_t mode, int& error) {
    bool ok = WriteAll(fd, bytes, error) && SetMode(fd, mode, error);
    if (ok && Sys().Fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    if (CloseFile(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    return ok;
}

std::string RandomSuffix() {
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator(
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(getpid()) << 32) ^
        reinterpret_cast<std::uintptr_t>(&generator));
    std::string suffix(6, 'X');
    for (char& c : suffix)
        c = Letters[generator() % (sizeof Letters - 1)];
    return suffix;
}

// A fresh name in folder for a file standing in for name: ".name.alinor-XXXXXX".
std::string SiblingName(const std::string& folder, const std::string& name) {
    std::string stem = name.substr(0, MaxNameStem);
    return (std::filesystem::path(folder) / ("." + stem + ".alinor-" + RandomSuffix())).native();
}

// Creates a new file beside name holding bytes; created gets its path.
bool CreateSibling(const std::string& folder, const std::string& name, std::string_view bytes,
                   mode_t mode, std::string& created, int& error) {
    for (int attempt = 0; attempt < UniqueNameAttempts; ++attempt) {
        std::string path = SiblingName(folder, name);
        int fd = Sys().Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            error = errno;
            return false;
        }
        if (!FillFile(fd, bytes, mode, error)) {
            RemoveName(path);
            return false;
        }
        created = path;
        return true;
    }
    error = EEXIST;
    return false;
}

// A second name for the file target, beside name.
bool LinkSibling(const std::string& target, const std::string& folder, const std::string& name,
                 std::string& created, int& error) {
    for (int attempt = 0; attempt < UniqueNameAttempts; ++attempt) {
        std::string path = SiblingName(folder, name);
        if (Sys().Link(target.c_str(), path.c_str()) == 0) {
            created = path;
            return true;
        }
        if (errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    error = EEXIST;
    return false;
}

void SyncFolder(const std::string& folder) {
    int fd = Sys().Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return;
    Sys().Fsync(fd);
    CloseFile(fd);
}

// One replacement, step by step; every name it creates is removed again
// unless it ends up in place.
class Replacement {
public:
    Replacement(const std::filesystem::path& source, std::string_view bytes,
                const ReplaceOptions& options)
        : source_(source.native()), bytes_(bytes), options_(options) {}

    // With a backup, the original takes the backup name before the source is
    // replaced, so that at every moment a formatted source has its backup; an
    // older backup is kept under a fresh name until the source is in place.
    ReplaceResult Run() {
        if (!Resolve() || !CheckOriginal() || !WriteCandidate() ||
            (options_.Backup && (!PrepareBackup() || !PlaceBackup()))) {
            RemoveLeftovers();
            return result_;
        }
        if (!PlaceCandidate()) {
            if (options_.Backup)
                RestoreOlderBackup();
            RemoveLeftovers();
            return result_;
        }
        RemoveName(olderBackup_);
        SyncFolder(folder_);
        if (options_.Backup && FolderOf(backup_) != folder_)
            SyncFolder(FolderOf(backup_));
        return result_;
    }

private:
    bool Fail(ReplaceStatus status, int error) {
        result_.Status = status;
        result_.Error = error;
        return false;
    }

    bool Resolve() {
        char resolved[PATH_MAX];
        if (!Sys().Realpath(source_.c_str(), resolved))
            return Fail(ReplaceStatus::SourceMissing, errno);
        target_ = resolved;
        struct stat info;
        if (Sys().Stat(target_.c_str(), &info) != 0)
            return Fail(ReplaceStatus::SourceMissing, errno);
        if (!S_ISREG(info.st_mode))
            return Fail(ReplaceStatus::NotRegularFile, 0);
        if ((info.st_mode & 0222) == 0)
            return Fail(ReplaceStatus::ReadOnlySource, EACCES);
        mode_ = info.st_mode & PermissionBits;
        device_ = info.st_dev;
        folder_ = FolderOf(target_);
        name_ = NameOf(target_);
        return true;
    }

    bool CheckOriginal() {
        if (!options_.ExpectedOriginal)
            return true;
        std::string current;
        int error = 0;
        if (!ReadFileBytes(target_, current, error))
            return Fail(ReplaceStatus::SourceMissing, error);
        if (current != *options_.ExpectedOriginal)
            return Fail(ReplaceStatus::SourceChanged, 0);
        return true;
    }

    bool WriteCandidate() {
        if (options_.TempFile.empty())
            return CopyBeside();
        const std::string& temp = options_.TempFile.native();
        int error = 0;
        int fd = Sys().Open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return Fail(ReplaceStatus::TempFailed, errno);
        temp_ = temp;
        if (!FillFile(fd, bytes_, mode_, error))
            return Fail(ReplaceStatus::TempFailed, error);
        struct stat info;
        if (Sys().Stat(temp_.c_str(), &info) == 0 && info.st_dev == device_) {
            candidate_ = temp_;
            return true;
        }
        return CopyBeside();
    }

    // The temporary file lies on another file system: a copy beside the
    // source is renamed instead.
    bool CopyBeside() {
        RemoveName(temp_);
        temp_.clear();
        int error = 0;
        if (!CreateSibling(folder_, name_, bytes_, mode_, candidate_, error))
            return Fail(ReplaceStatus::CopyFailed, error);
        return true;
    }

    bool PrepareBackup() {
        backup_ = source_ + ".bak";
        struct stat info;
        if (Sys().Lstat(backup_.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return Fail(ReplaceStatus::BackupIsFolder, EISDIR);
        std::string folder = FolderOf(backup_);
        std::string name = NameOf(backup_);
        int error = 0;
        if (LinkSibling(target_, folder, name, backupTemp_, error))
            return true;
        std::string read;
        const std::string* original = options_.ExpectedOriginal;
        if (!original) {
            if (!ReadFileBytes(target_, read, error))
                return Fail(ReplaceStatus::BackupFailed, error);
            original = &read;
        }
        if (!CreateSibling(folder, name, *original, mode_, backupTemp_, error))
            return Fail(ReplaceStatus::BackupFailed, error);
        return true;
    }

    bool PlaceCandidate() {
        if (Sys().Rename(candidate_.c_str(), target_.c_str()) == 0) {
            Placed(candidate_);
            return true;
        }
        int error = errno;
        if (error == EXDEV && candidate_ == temp_) {
            if (!CopyBeside())
                return false;
            if (Sys().Rename(candidate_.c_str(), target_.c_str()) == 0) {
                Placed(candidate_);
                return true;
            }
            error = errno;
        }
        return Fail(ReplaceStatus::RenameFailed, error);
    }

    void Placed(std::string& name) {
        if (name == temp_)
            temp_.clear();
        name.clear();
    }

    // Keeps an older backup under a fresh name, then gives the original the
    // backup name.
    bool PlaceBackup() {
        std::string folder = FolderOf(backup_);
        std::string name = NameOf(backup_);
        int error = 0;
        if (Exists(backup_) && !LinkSibling(backup_, folder, name, olderBackup_, error)) {
            std::string older;
            if (!ReadFileBytes(backup_, older, error) ||
                !CreateSibling(folder, name, older, mode_, olderBackup_, error))
                return Fail(ReplaceStatus::BackupFailed, error);
        }
        if (Sys().Rename(backupTemp_.c_str(), backup_.c_str()) != 0)
            return Fail(ReplaceStatus::BackupFailed, errno);
        // Renaming one link of a file over another does nothing.
        if (Exists(backupTemp_))
            RemoveName(backupTemp_);
        backupTemp_.clear();
        return true;
    }

    // The source was not replaced: the backup name gets back what it held.
    // If even that fails, the older backup stays under its fresh name.
    void RestoreOlderBackup() {
        if (olderBackup_.empty()) {
            RemoveName(backup_);
            return;
        }
        if (Sys().Rename(olderBackup_.c_str(), backup_.c_str()) != 0)
            result_.BackupLeftover = olderBackup_;
        olderBackup_.clear();
    }

    void RemoveLeftovers() {
        RemoveName(temp_);
        RemoveName(candidate_);
        RemoveName(backupTemp_);
        RemoveName(olderBackup_);
    }

    std::string source_;
    std::string_view bytes_;
    const ReplaceOptions& options_;
    ReplaceResult result_;
    std::string target_;
    std::string folder_;
    std::string name_;
    mode_t mode_ = 0;
    dev_t device_ = 0;
    std::string temp_;        // the temporary file, while it exists
    std::string candidate_;   // the file to rename over the target, until renamed
    std::string backup_;      // path + ".bak"
    std::string backupTemp_;  // the original under a fresh name beside backup_
    std::string olderBackup_; // an older backup under a fresh name beside backup_
};

std::u16string ErrorTextFr(int error) {
    switch (error) {
    case ENOSPC:
        return u"le disque est plein";
    case EFBIG:
        return u"le fichier dépasse la taille permise";
    case EDQUOT:
        return u"le quota du disque est dépassé";
    case EACCES:
    case EPERM:
        return u"accès refusé";
    case EROFS:
        return u"le support est en lecture seule";
    case ENOENT:
        return u"le fichier ou son dossier n'existe pas";
    case ENOTDIR:
        return u"un élément du chemin n'est pas un dossier";
    case EISDIR:
        return u"un dossier porte ce nom";
    case EXDEV:
        return u"les deux fichiers sont sur des systèmes de fichiers différents";
    case EIO:
        return u"erreur d'entrée-sortie";
    case ENAMETOOLONG:
        return u"le nom est trop long";
    case ELOOP:
        return u"trop de liens symboliques";
    case EBUSY:
    case ETXTBSY:
        return u"le fichier est occupé";
    case EMLINK:
        return u"trop de liens";
    default:
        return u"erreur système " + FromUtf8(std::to_string(error));
    }
}

std::u16string WithCause(std::u16string_view text, int error) {
    return std::u16string(text) + u" (" + ErrorTextFr(error) + u")";
}

} // namespace

ReplaceResult SafeReplace(const std::filesystem::path& source, std::string_view bytes,
                          const ReplaceOptions& options) {
    return Replacement(source, bytes, options).Run();
}

bool ReadFileBytes(const std::filesystem::path& path, std::string& bytes, int& error) {
    bytes.clear();
    // O_NONBLOCK: opening a named pipe must not wait for a writer.
    int fd = Sys().Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat info;
    bool ok = true;
    if (Sys().Fstat(fd, &info) != 0) {
        error = errno;
        ok = false;
    } else if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ok = false;
    } else {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
        ok = ReadAll(fd, bytes, error);
    }
    CloseFile(fd);
    return ok;
}

std::u16string ReplaceFailureTextFr(const ReplaceResult& result) {
    std::u16string_view head = u"Impossible de remplacer le fichier : ";
    std::u16string clause;
    switch (result.Status) {
    case ReplaceStatus::Replaced:
        return u"Fichier remplacé.";
    case ReplaceStatus::SourceMissing:
        clause = WithCause(u"il ne peut plus être lu", result.Error);
        break;
    case ReplaceStatus::NotRegularFile:
        clause = u"ce n'est pas un fichier ordinaire";
        break;
    case ReplaceStatus::ReadOnlySource:
        clause = u"il est en lecture seule";
        break;
    case ReplaceStatus::SourceChanged:
        clause = u"il a été modifié par un autre programme pendant le traitement";
        break;
    case ReplaceStatus::TempFailed:
        clause = WithCause(u"le fichier temporaire ne peut pas être écrit", result.Error);
        break;
    case ReplaceStatus::CopyFailed:
        clause =
            WithCause(u"le texte formaté ne peut pas être écrit dans son dossier", result.Error);
        break;
    case ReplaceStatus::BackupIsFolder:
        clause = u"un dossier porte le nom de sa copie de sauvegarde (.bak)";
        break;
    case ReplaceStatus::BackupFailed:
        clause = WithCause(u"sa copie de sauvegarde (.bak) ne peut pas être faite", result.Error);
        break;
    case ReplaceStatus::RenameFailed:
        clause = WithCause(u"le texte formaté ne peut pas prendre son nom", result.Error);
        break;
    case ReplaceStatus::BackupNotPlaced:
        return u"Le fichier a été formaté, mais sa copie de sauvegarde est restée sous le nom \"" +
               FromUtf8(result.BackupLeftover.filename().native()) + u"\".";
    }
    std::u16string text = std::u16string(head) + clause + u".";
    if (!result.BackupLeftover.empty())
        text += u" Sa copie de sauvegarde précédente est restée sous le nom \"" +
                FromUtf8(result.BackupLeftover.filename().native()) + u"\".";
    return text;
}

namespace {

std::string FailureTextEn(const ReplaceResult& result) {
    std::string cause = result.Error != 0 ? std::string(": ") + std::strerror(result.Error) : "";
    switch (result.Status) {
    case ReplaceStatus::Replaced:
        return "replaced";
    case ReplaceStatus::SourceMissing:
        return "cannot read the file again" + cause;
    case ReplaceStatus::NotRegularFile:
        return "not a regular file";
    case ReplaceStatus::ReadOnlySource:
        return "the file is read-only";
    case ReplaceStatus::SourceChanged:
        return "the file was changed by another program meanwhile";
    case ReplaceStatus::TempFailed:
        return "cannot write the temporary file" + cause;
    case ReplaceStatus::CopyFailed:
        return "cannot write the formatted text beside the file" + cause;
    case ReplaceStatus::BackupIsFolder:
        return "a folder bears the name of the backup (.bak)";
    case ReplaceStatus::BackupFailed:
        return "cannot make the backup (.bak)" + cause;
    case ReplaceStatus::RenameFailed:
        return "cannot rename the formatted text to the file's name" + cause;
    case ReplaceStatus::BackupNotPlaced:
        return "formatted, but the original stayed under the name " +
               result.BackupLeftover.native() + cause;
    }
    return "unknown failure";
}

} // namespace

std::string ReplaceFailureTextEn(const ReplaceResult& result) {
    std::string text = FailureTextEn(result);
    if (!result.BackupLeftover.empty() && result.Status != ReplaceStatus::BackupNotPlaced)
        text += "; the older backup stayed under the name " + result.BackupLeftover.native();
    return text;
}

} // namespace alinor
