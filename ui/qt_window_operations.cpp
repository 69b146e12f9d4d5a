/*
 * Carries out window operations from any thread by wrapping each one in a function that
 * OnGuiThread runs on the window's thread. Results come back through captured local variables.
 * Each operation is a separate trip, so for a caller on another thread the list may change between
 * RowCount and a later call that uses an index.
 */
#include "ui/qt_window_operations.h"

#include <QComboBox>
#include <QMetaObject>
#include <QThread>

#include "ui/main_window.h"

namespace alinor {

namespace {

QString ToQString(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

} // namespace

// A blocking call to one's own thread would deadlock, hence the direct call in that case. Blocking
// is also what lets the callers capture text and results by reference, since their locals outlive
// the call. The GUI thread must not be waiting for the calling thread, or neither can go on.
template <typename Function> void QtWindowOperations::OnGuiThread(Function function) const {
    if (QThread::currentThread() == window_->thread())
        function();
    else
        QMetaObject::invokeMethod(window_, function, Qt::BlockingQueuedConnection);
}

// A value outside the listed ones gives null, which SetControlEnabled treats as nothing to do. A
// new LockedControl needs a case here.
QWidget* QtWindowOperations::ControlOf(LockedControl control) const {
    switch (control) {
    case LockedControl::QueueList:
        return window_->QueueList();
    case LockedControl::AddFilesButton:
        return window_->AddFilesButton();
    case LockedControl::AddFolderButton:
        return window_->AddFolderButton();
    case LockedControl::StartButton:
        return window_->StartButton();
    case LockedControl::IndentCombo:
        return window_->IndentCombo();
    case LockedControl::BackupCheck:
        return window_->BackupCheck();
    }
    return nullptr;
}

void QtWindowOperations::SetStatusText(const std::u16string& text) {
    OnGuiThread([this, &text] { window_->StatusBox()->ShowNewest(ToQString(text)); });
}

void QtWindowOperations::ShowCancelButton(bool show) {
    // Both steps run in one call, so the GUI thread cannot repaint between them with neither
    // button visible.
    OnGuiThread([this, show] {
        QWidget* hidden = show ? window_->StartButton() : window_->CancelButton();
        QWidget* shown = show ? window_->CancelButton() : window_->StartButton();
        hidden->hide();
        shown->show();
    });
}

void QtWindowOperations::SetControlEnabled(LockedControl control, bool enabled) {
    OnGuiThread([this, control, enabled] {
        // The lookup and the focus test run inside the function because widgets may only be
        // touched on the GUI thread.
        QWidget* widget = ControlOf(control);
        if (!widget)
            return;
        // Disabled with the focus, a control would pass it on to the next one
        // still enabled, at the start of a run the status box; the window keeps it.
        if (!enabled && widget->hasFocus())
            window_->setFocus(Qt::OtherFocusReason);
        widget->setEnabled(enabled);
    });
}

void QtWindowOperations::AppendRow(const std::u16string& text, RowIcon icon) {
    OnGuiThread([this, &text, icon] { window_->QueueList()->AppendRow(ToQString(text), icon); });
}

void QtWindowOperations::RemoveRow(int index) {
    OnGuiThread([this, index] { window_->QueueList()->RemoveRow(index); });
}

int QtWindowOperations::RowCount() const {
    // Filled in by the function below before OnGuiThread returns.
    int count = 0;
    OnGuiThread([this, &count] { count = window_->QueueList()->topLevelItemCount(); });
    return count;
}

bool QtWindowOperations::IsRowSelected(int index) const {
    bool selected = false;
    OnGuiThread(
        [this, index, &selected] { selected = window_->QueueList()->IsRowSelected(index); });
    return selected;
}

} // namespace alinor
