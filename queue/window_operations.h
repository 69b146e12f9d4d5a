#pragma once
// The operations on the main window that the engine and the worker use. The
// desktop program implements them by passing each call to the GUI thread;
// tests fake them.

#include <string>

namespace alinor {

enum class RowIcon { File, Folder };

// The six controls that a run disables and enables, in that order.
enum class LockedControl {
    QueueList,
    AddFilesButton,
    AddFolderButton,
    StartButton,
    IndentCombo,
    BackupCheck
};

class WindowOperations {
public:
    virtual ~WindowOperations() = default;

    // Replaces the whole text of the status box ("\n" starts a new line).
    virtual void SetStatusText(const std::u16string& text) = 0;
    // true: hides the start button and shows the cancel button; false: the reverse.
    virtual void ShowCancelButton(bool show) = 0;
    virtual void SetControlEnabled(LockedControl control, bool enabled) = 0;

    // The rows of the processing list.
    virtual void AppendRow(const std::u16string& text, RowIcon icon) = 0;
    virtual void RemoveRow(int index) = 0; // -1 or past the last row: nothing
    virtual int RowCount() const = 0;
    virtual bool IsRowSelected(int index) const = 0;
};

} // namespace alinor
