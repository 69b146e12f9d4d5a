#include "engine/safe_replace.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <random>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "config/file_bytes.h"
#include "config/stop_signals.h"
#include "config/text_codec.h"
#include "engine/system_calls.h"

namespace alinor {
namespace {

constexpr mode_t PermissionBits = 07777;
constexpr std::size_t MaxNameStem = 200; // keeps temporary names within NAME_MAX
constexpr int UniqueNameAttempts = 100;
// A run that waited for the lock finds a new file at the name when the run
// before it replaced the file; it then takes that one. Runs would have to
// replace the file this often while it waits for it to give up.
constexpr int ReopenAttempts = 100;
// How long a run waiting for a lock sleeps before it tries again: short
// beside the formatting of a file, long beside one try.
constexpr long LockRetryNs = 10'000'000;
// An ACL is never dropped: without it the permission bits could grant more.
constexpr std::string_view AclPrefix = "system.posix_acl_";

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

// What a new file takes over from the file it stands in for.
struct Likeness {
    int Fd = -1; // the file, open
    const struct stat& Info;
    bool Times = false; // its access and modification times as well
};

// The owner and group where the process may set them: root sets both, the
// owner of a file may give it one of its own groups.
void CopyOwner(int fd, const struct stat& like) {
    if (Sys().Fchown(fd, like.st_uid, like.st_gid) != 0)
        Sys().Fchown(fd, static_cast<uid_t>(-1), like.st_gid);
}

bool Unsupported(int error) {
    return error == ENOTSUP || error == ENOSYS;
}

bool CopyAttribute(int from, int to, const char* name, std::vector<char>& value, int& error) {
    ssize_t length = Sys().Fgetxattr(from, name, nullptr, 0);
    if (length >= 0) {
        value.resize(static_cast<std::size_t>(length));
        length = Sys().Fgetxattr(from, name, value.data(), value.size());
    }
    if (length < 0) {
        if (errno == ENODATA) // removed meanwhile
            return true;
        error = errno;
        return false;
    }
    if (Sys().Fsetxattr(to, name, value.data(), static_cast<std::size_t>(length), 0) == 0)
        return true;
    // Names such as "security.*" need rights the process may not have.
    bool mayPass = errno == EPERM || errno == EACCES || Unsupported(errno);
    if (mayPass && !std::string_view(name).starts_with(AclPrefix))
        return true;
    error = errno;
    return false;
}

// The extended attributes, ACLs included.
bool CopyAttributes(int from, int to, int& error) {
    ssize_t size = Sys().Flistxattr(from, nullptr, 0);
    if (size < 0 && Unsupported(errno))
        return true;
    std::vector<char> names(size > 0 ? static_cast<std::size_t>(size) : 0);
    if (size > 0)
        size = Sys().Flistxattr(from, names.data(), names.size());
    if (size < 0) {
        error = errno;
        return false;
    }
    std::vector<char> value;
    const char* end = names.data() + size;
    for (const char* name = names.data(); name < end; name += std::strlen(name) + 1)
        if (!CopyAttribute(from, to, name, value, error))
            return false;
    return true;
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

void KeepTimes(int fd, const struct stat& like) {
    const struct timespec times[2] = {like.st_atim, like.st_mtim};
    Sys().Futimens(fd, times);
}

// Fills an open file, gives it the owner, attributes and mode of like (the
// owner first: a change of owner drops set-id bits and file capabilities),
// flushes it to the disk and closes it.
bool FillFile(int fd, std::string_view bytes, const Likeness& like, int& error) {
    bool ok = false;
    try {
        ok = WriteAll(fd, bytes, error, Sys().Write);
        if (ok)
            CopyOwner(fd, like.Info);
        ok = ok && CopyAttributes(like.Fd, fd, error) &&
             SetMode(fd, like.Info.st_mode & PermissionBits, error);
    } catch (...) {
        CloseFile(fd);
        throw;
    }
    if (ok && like.Times)
        KeepTimes(fd, like.Info);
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

// Creates a new file of its own beside name, holding bytes and made like
// like. created gets its path as soon as it exists, so that an exception
// leaves it to be removed with the other leftovers; cleared on failure.
bool CreateSibling(const std::string& folder, const std::string& name, std::string_view bytes,
                   const Likeness& like, std::string& created, int& error) {
    for (int attempt = 0; attempt < UniqueNameAttempts; ++attempt) {
        std::string path = SiblingName(folder, name);
        int fd =
            Sys().Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            error = errno;
            return false;
        }
        created.swap(path);
        if (!FillFile(fd, bytes, like, error)) {
            RemoveName(created);
            created.clear();
            return false;
        }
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
            created.swap(path);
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

ReplaceResult Failure(ReplaceStatus status, int error) {
    ReplaceResult result;
    result.Status = status;
    result.Error = error;
    return result;
}

} // namespace

void LockedSource::Close() {
    // Closing the descriptor releases the lock.
    if (fd_ >= 0)
        CloseFile(fd_);
    fd_ = -1;
}

ReplaceResult LockedSource::Fail(ReplaceStatus status, int error) {
    Close();
    return Failure(status, error);
}

// Waits for the lock. A file system without locks leaves the last check
// before the rename to guard the file.
bool LockedSource::Lock(const StopTest& stop) {
    for (;;) {
        if (Sys().Flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return true;
        if (StopSignal() != 0 || (stop && stop()))
            return false;
        struct timespec pause = {0, LockRetryNs};
        ::nanosleep(&pause, nullptr);
    }
}

ReplaceResult LockedSource::Open(const std::filesystem::path& path, const StopTest& stop) {
    Close();
    path_ = path.native();
    for (int attempt = 0; attempt < ReopenAttempts; ++attempt) {
        char resolved[PATH_MAX];
        if (!Sys().Realpath(path_.c_str(), resolved))
            return Fail(ReplaceStatus::SourceMissing, errno);
        target_ = resolved;
        // O_NONBLOCK: opening a named pipe must not wait for a writer.
        fd_ = Sys().Open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0);
        if (fd_ < 0)
            return Fail(ReplaceStatus::SourceMissing, errno);
        struct stat info;
        if (Sys().Fstat(fd_, &info) != 0)
            return Fail(ReplaceStatus::SourceMissing, errno);
        if (!S_ISREG(info.st_mode))
            return Fail(ReplaceStatus::NotRegularFile, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        if (!Lock(stop))
            return Fail(ReplaceStatus::Interrupted, EINTR);
        struct stat atName;
        if (Sys().Stat(target_.c_str(), &atName) != 0 || Sys().Fstat(fd_, &seen_) != 0)
            return Fail(ReplaceStatus::SourceMissing, errno);
        if (atName.st_dev == seen_.st_dev && atName.st_ino == seen_.st_ino) {
            int error = 0;
            bytes_.clear();
            bytes_.reserve(static_cast<std::size_t>(seen_.st_size));
            if (!ReadToEnd(fd_, bytes_, error, Sys().Read))
                return Fail(ReplaceStatus::SourceMissing, error);
            return {};
        }
        // The run that held the lock put a new file at the name: take that one.
        Close();
    }
    return Fail(ReplaceStatus::SourceChanged, 0);
}

// One replacement, step by step; every name it creates is removed again
// unless it ends up in place.
class Replacement {
public:
    Replacement(LockedSource& source, std::string_view bytes, const ReplaceOptions& options)
        : source_(source), bytes_(bytes), options_(options) {}

    ReplaceResult Run() {
        try {
            Steps();
        } catch (const std::bad_alloc&) {
            if (!placed_) {
                Undo();
                result_ = Failure(ReplaceStatus::OutOfMemory, ENOMEM);
            }
        }
        return std::move(result_);
    }

private:
    // With a backup, the original takes the backup name before the source is
    // replaced, so that at every moment a formatted source has its backup; an
    // older backup is kept under a fresh name until the source is in place.
    void Steps() {
        if (!CheckSource() || !WriteCandidate() ||
            (options_.Backup && (!PrepareBackup() || !PlaceBackup())) || !StillTheSame() ||
            !PlaceCandidate()) {
            Undo();
            return;
        }
        RemoveName(olderBackup_);
        olderBackup_.clear();
        SyncFolder(folder_);
        if (options_.Backup && backupFolder_ != folder_)
            SyncFolder(backupFolder_);
    }

    bool Fail(ReplaceStatus status, int error) {
        result_.Status = status;
        result_.Error = error;
        return false;
    }

    Likeness Like(bool times) const { return {source_.fd_, source_.seen_, times}; }

    bool CheckSource() {
        const struct stat& info = source_.seen_;
        if (info.st_nlink > 1)
            return Fail(ReplaceStatus::HardLinked, 0);
        if ((info.st_mode & 0222) == 0)
            return Fail(ReplaceStatus::ReadOnlySource, EACCES);
        // The mode bits alone would let through a file of another user in a
        // folder this one may write.
        if (Sys().Access(source_.target_.c_str(), W_OK) != 0)
            return Fail(ReplaceStatus::NotWritable, errno);
        if (StopSignal() != 0)
            return Fail(ReplaceStatus::Interrupted, EINTR);
        folder_ = FolderOf(source_.target_);
        name_ = NameOf(source_.target_);
        return true;
    }

    bool WriteCandidate() {
        int error = 0;
        if (!CreateSibling(folder_, name_, bytes_, Like(false), candidate_, error))
            return Fail(ReplaceStatus::TempFailed, error);
        return true;
    }

    // A copy of the bytes that were read and checked, with the original's
    // times, under a fresh name beside the backup name.
    bool PrepareBackup() {
        backup_ = source_.path_ + ".bak";
        struct stat info;
        if (Sys().Lstat(backup_.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return Fail(ReplaceStatus::BackupIsFolder, EISDIR);
        backupFolder_ = FolderOf(backup_);
        backupName_ = NameOf(backup_);
        int error = 0;
        if (!CreateSibling(backupFolder_, backupName_, source_.bytes_, Like(true), backupTemp_,
                           error))
            return Fail(ReplaceStatus::BackupFailed, error);
        return true;
    }

    // Keeps an older backup under a fresh name, then gives the copy of the
    // original the backup name.
    bool PlaceBackup() {
        int error = 0;
        if (Exists(backup_) &&
            !LinkSibling(backup_, backupFolder_, backupName_, olderBackup_, error)) {
            std::string older;
            if (!ReadFileBytes(backup_, older, error) ||
                !CreateSibling(backupFolder_, backupName_, older, Like(false), olderBackup_, error))
                return Fail(ReplaceStatus::BackupFailed, error);
        }
        if (Sys().Rename(backupTemp_.c_str(), backup_.c_str()) != 0)
            return Fail(ReplaceStatus::BackupFailed, errno);
        backupTemp_.clear();
        backupPlaced_ = true;
        return true;
    }

    // The last look before the rename: the name still leads to the file that
    // was read, and nobody has written to it or changed it since.
    bool StillTheSame() {
        if (StopSignal() != 0)
            return Fail(ReplaceStatus::Interrupted, EINTR);
        const struct stat& read = source_.seen_;
        struct stat atName, now;
        if (Sys().Stat(source_.target_.c_str(), &atName) != 0)
            return Fail(ReplaceStatus::SourceChanged, errno);
        if (Sys().Fstat(source_.fd_, &now) != 0)
            return Fail(ReplaceStatus::SourceMissing, errno);
        bool same = atName.st_dev == read.st_dev && atName.st_ino == read.st_ino &&
                    now.st_size == read.st_size && now.st_ctim.tv_sec == read.st_ctim.tv_sec &&
                    now.st_ctim.tv_nsec == read.st_ctim.tv_nsec;
        return same || Fail(ReplaceStatus::SourceChanged, 0);
    }

    bool PlaceCandidate() {
        if (Sys().Rename(candidate_.c_str(), source_.target_.c_str()) != 0)
            return Fail(ReplaceStatus::RenameFailed, errno);
        candidate_.clear();
        placed_ = true;
        return true;
    }

    void Undo() {
        if (backupPlaced_)
            RestoreOlderBackup();
        RemoveLeftovers();
    }

    // The source was not replaced: the backup name gets back what it held.
    // If even that fails, the older backup stays under its fresh name.
    void RestoreOlderBackup() {
        backupPlaced_ = false;
        if (olderBackup_.empty()) {
            RemoveName(backup_);
            return;
        }
        if (Sys().Rename(olderBackup_.c_str(), backup_.c_str()) != 0) {
            try {
                result_.BackupLeftover = olderBackup_;
            } catch (const std::bad_alloc&) {
                // It stays all the same; only its name is missing from the message.
            }
        }
        olderBackup_.clear();
    }

    void RemoveLeftovers() {
        RemoveName(candidate_);
        RemoveName(backupTemp_);
        RemoveName(olderBackup_);
        candidate_.clear();
        backupTemp_.clear();
        olderBackup_.clear();
    }

    LockedSource& source_;
    std::string_view bytes_;
    const ReplaceOptions& options_;
    ReplaceResult result_;
    std::string folder_;        // the source's folder, links resolved
    std::string name_;          // the source's name there
    std::string candidate_;     // the new file, until it takes the source's name
    std::string backup_;        // path + ".bak"
    std::string backupFolder_;  // its folder
    std::string backupName_;    // its name there
    std::string backupTemp_;    // the copy of the original, until it takes the backup name
    std::string olderBackup_;   // an older backup under a fresh name beside backup_
    bool backupPlaced_ = false; // the copy of the original bears the backup name
    bool placed_ = false;       // the new file bears the source's name
};

ReplaceResult SafeReplace(LockedSource& source, std::string_view bytes,
                          const ReplaceOptions& options) {
    if (!source.IsOpen())
        return Failure(ReplaceStatus::SourceMissing, EBADF);
    return Replacement(source, bytes, options).Run();
}

bool ReadFileBytes(const std::filesystem::path& path, std::string& bytes, int& error) {
    const FileReadCalls calls{Sys().Open, Sys().Fstat, Sys().Read, Sys().Close};
    return ReadRegularFile(path, bytes, error, calls);
}

} // namespace alinor
