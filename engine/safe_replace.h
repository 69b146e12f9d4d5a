#pragma once
// Puts new bytes in place of a file so that its name holds, at every moment,
// either the old bytes or the complete new ones.
//
// One run per file at a time: the file is read, checked, backed up and
// replaced under an advisory lock on it (flock), which every replacement of
// both programs takes, so that overlapping runs take turns. A program that
// writes the file without the lock is caught by a last check right before
// the rename: a file changed meanwhile is left alone.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace alinor {

enum class ReplaceStatus {
    Replaced,
    SourceMissing,   // the source cannot be resolved, opened or read
    NotRegularFile,  // the source is a folder, a device, ...
    ReadOnlySource,  // the source has no write permission bit
    NotWritable,     // the process may not write the source (another user's file, ...)
    HardLinked,      // the source has more than one name: replacing it would part them
    SourceChanged,   // the source changed while it was formatted
    TempFailed,      // the temporary file cannot be created, written or flushed
    BackupIsFolder,  // a folder bears the backup name
    BackupFailed,    // the backup copy cannot be made
    RenameFailed,    // the new file cannot take the source's name
    BackupNotPlaced, // replaced, but the original stayed under BackupLeftover
    Interrupted,     // a stop signal came before the rename
    OutOfMemory,     // memory ran out; nothing was replaced
};

struct ReplaceResult {
    ReplaceStatus Status = ReplaceStatus::Replaced;
    int Error = 0; // errno of the call that failed
    // Where an older backup stayed, when it could not be put back.
    std::filesystem::path BackupLeftover;
    bool Ok() const { return Status == ReplaceStatus::Replaced; }
};

// Asked while another run holds a file's lock; true gives up the wait.
using StopTest = std::function<bool()>;

// The file that a path leads to, open, locked against other runs of either
// program, and read whole; the lock lasts until Close or destruction.
class LockedSource {
public:
    LockedSource() = default;
    ~LockedSource() { Close(); }
    LockedSource(const LockedSource&) = delete;
    LockedSource& operator=(const LockedSource&) = delete;

    // Ok() when the file is open, locked and read. A symbolic link stays a
    // link: the file it leads to is opened. Waits while another run holds
    // the lock, until stop or a stop signal says otherwise (Interrupted).
    ReplaceResult Open(const std::filesystem::path& path, const StopTest& stop = {});
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // The bytes the file held when it was locked.
    const std::string& Bytes() const { return bytes_; }

private:
    friend class Replacement;
    ReplaceResult Fail(ReplaceStatus status, int error);
    bool Lock(const StopTest& stop);

    int fd_ = -1;
    std::string path_;    // as given
    std::string target_;  // the file it leads to, links resolved
    struct stat seen_ {}; // the file when its bytes were read
    std::string bytes_;
};

struct ReplaceOptions {
    // Keep the bytes the source held under its path + ".bak".
    bool Backup = false;
};

// Replaces the locked source: the new bytes go into a temporary file of this
// replacement beside the source, created exclusively, with the source's
// owner and group where the process may set them, its extended attributes
// (ACLs included) and its permission bits. Refused for a source with more
// than one hard link or that the process may not write, and left alone when
// it changed after it was read. On failure the source, an older backup and
// the source's folder are as they were.
ReplaceResult SafeReplace(LockedSource& source, std::string_view bytes,
                          const ReplaceOptions& options);

// Reads a whole regular file through the system call table; false with
// error set when it cannot be opened or read, or is no regular file.
bool ReadFileBytes(const std::filesystem::path& path, std::string& bytes, int& error);

} // namespace alinor
