#pragma once
// The list of files and folders to format, shown row for row in the queue list.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "queue/window_operations.h"

namespace alinor {

struct QueueEntry {
    std::u16string File;       // full path of a file; "" in a folder entry
    std::u16string Folder;     // folder to scan, ending with "/"; "" in a file entry
    std::u16string Extensions; // ";"-separated, without dots; "" in a file entry
    bool Recursive = false;    // the scan also enters sub-folders

    bool IsFolder() const { return File.empty(); }
    friend bool operator==(const QueueEntry&, const QueueEntry&) = default;
};

// The row text of an entry: the file name, or the folder's last name followed
// by its extension patterns ("Jeu/ *.pb; *.pbi").
std::u16string QueueRowText(const QueueEntry& entry);

// Entry i is always shown by row i of the window's list. Used by one thread at
// a time: the main thread between runs, the worker during a run.
class ProcessingQueue {
public:
    using QueueCursor = std::optional<std::size_t>;

    explicit ProcessingQueue(WindowOperations& window) : window_(window) {}

    void AddQueueEntry(const std::u16string& file, const std::u16string& folder,
                       const std::u16string& extensions, bool recursive);
    void RemoveSelectedEntries();
    // Removes the current entry and its row; the cursor moves to the entry
    // before it, or to none.
    void RemoveCurrentEntry();
    void RewindQueue() { cursor_.reset(); }
    // Advances the cursor and returns the entry it lands on; at the end of the
    // queue returns none and leaves the cursor where it was.
    std::optional<QueueEntry> NextQueueEntry();

    const std::vector<QueueEntry>& Entries() const { return entries_; }
    QueueCursor Cursor() const { return cursor_; }

private:
    WindowOperations& window_;
    std::vector<QueueEntry> entries_;
    QueueCursor cursor_;
};

} // namespace alinor
