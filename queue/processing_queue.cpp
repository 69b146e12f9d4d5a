/*
 * Keeps the queue entries in step with the rows of the window's list: adding and removing act on
 * both, so an index means the same in each. The cursor marks the current entry and has no value
 * before the first one. NextQueueEntry moves it on and RemoveCurrentEntry moves it back, so a walk
 * can remove entries without skipping any.
 */
#include "queue/processing_queue.h"

#include "queue/status_texts.h"

namespace alinor {
namespace {

constexpr char16_t Separator = u'/';

// The text between the last two separators of a folder path that ends with
// one, or from the start when it holds only that one.
std::u16string LastFolderName(const std::u16string& folder) {
    // Needs a non-empty folder. For /home/src/ the end is 9, the previous separator is at 5, and
    // the name is the 3 characters from 6, src.
    std::size_t end = folder.size() - 1;
    std::size_t previous = end == 0 ? std::u16string::npos : folder.rfind(Separator, end - 1);
    std::size_t start = previous == std::u16string::npos ? 0 : previous + 1;
    return folder.substr(start, end - start);
}

std::u16string ExtensionPatterns(const std::u16string& extensions) {
    std::u16string patterns = u" *.";
    // The extensions cpp;h become *.cpp; *.h after the leading space.
    for (char16_t c : extensions) {
        if (c == u';')
            patterns += u"; *.";
        else
            patterns.push_back(c);
    }
    return patterns;
}

} // namespace

std::u16string QueueRowText(const QueueEntry& entry) {
    if (!entry.IsFolder())
        return std::u16string(FilePart(entry.File));
    if (entry.Folder.empty())
        return ExtensionPatterns(entry.Extensions);
    return LastFolderName(entry.Folder) + Separator + ExtensionPatterns(entry.Extensions);
}

void ProcessingQueue::AddQueueEntry(const std::u16string& file, const std::u16string& folder,
                                    const std::u16string& extensions, bool recursive) {
    if (file.empty() && (folder.empty() || extensions.empty()))
        return;
    QueueEntry entry{file, folder, extensions, recursive};
    if (!folder.empty() && folder.back() != Separator)
        entry.Folder.push_back(Separator);
    entries_.push_back(entry);
    // The cursor goes to the new entry, so a walk from the start needs RewindQueue first.
    cursor_ = entries_.size() - 1;
    window_.AppendRow(QueueRowText(entry), entry.IsFolder() ? RowIcon::Folder : RowIcon::File);
}

void ProcessingQueue::RemoveSelectedEntries() {
    int row = 0;
    while (row <= window_.RowCount() - 1 && static_cast<std::size_t>(row) < entries_.size()) {
        if (window_.IsRowSelected(row)) {
            cursor_ = static_cast<std::size_t>(row);
            RemoveCurrentEntry();
        } else {
            // Not done after a removal, which brings the next row to the same number.
            ++row;
        }
    }
}

void ProcessingQueue::RemoveCurrentEntry() {
    if (!cursor_)
        return;
    std::size_t index = *cursor_;
    window_.RemoveRow(static_cast<int>(index));
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    // Removing entry 2 leaves the cursor on 1, so the next step gives the former entry 3.
    if (index == 0)
        cursor_.reset();
    else
        cursor_ = index - 1;
}

std::optional<QueueEntry> ProcessingQueue::NextQueueEntry() {
    std::size_t next = cursor_ ? *cursor_ + 1 : 0;
    if (next >= entries_.size())
        return std::nullopt;
    cursor_ = next;
    return entries_[next];
}

} // namespace alinor
