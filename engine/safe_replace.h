#pragma once
// Puts new bytes in place of a file so that its name holds, at every moment,
// either the old bytes or the complete new ones.

#include <filesystem>
#include <string>
#include <string_view>

namespace alinor {

enum class ReplaceStatus {
    Replaced,
    SourceMissing,   // the source cannot be resolved, opened or read
    NotRegularFile,  // the source is a folder, a device, ...
    ReadOnlySource,  // the source has no write permission bit
    SourceChanged,   // the source no longer holds the expected bytes
    TempFailed,      // the temporary file cannot be created, written or flushed
    CopyFailed,      // the copy beside the source cannot be made
    BackupIsFolder,  // a folder bears the backup name
    BackupFailed,    // the backup copy cannot be made
    RenameFailed,    // the new file cannot take the source's name
    BackupNotPlaced, // replaced, but the original stayed under BackupLeftover
};

struct ReplaceResult {
    ReplaceStatus Status = ReplaceStatus::Replaced;
    int Error = 0; // errno of the call that failed
    // Where an older backup stayed, when it could not be put back.
    std::filesystem::path BackupLeftover;
    bool Ok() const { return Status == ReplaceStatus::Replaced; }
};

struct ReplaceOptions {
    // Where the new bytes are written first; empty: beside the source. On
    // another file system than the source, a copy beside it is made as well.
    std::filesystem::path TempFile;
    // Keep the bytes the source held under its path + ".bak".
    bool Backup = false;
    // When set, nothing is replaced unless the source still holds these bytes.
    const std::string* ExpectedOriginal = nullptr;
};

// A symbolic link stays a link: the file it leads to is replaced. The new
// file keeps the source's permission bits. On failure the source, an older
// backup and the temporary file's folder are as they were.
ReplaceResult SafeReplace(const std::filesystem::path& source, std::string_view bytes,
                          const ReplaceOptions& options);

// Reads a whole regular file through the system call table; false with
// error set when it cannot be opened or read, or is no regular file.
bool ReadFileBytes(const std::filesystem::path& path, std::string& bytes, int& error);

// The failure as a French clause for the status box ("le disque est plein").
std::u16string ReplaceFailureTextFr(const ReplaceResult& result);
// The failure in English for the command line.
std::string ReplaceFailureTextEn(const ReplaceResult& result);

} // namespace alinor
