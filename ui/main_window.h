/*
 * Declares a window that owns its controls as Qt children and lends them out through accessors, so
 * that other code can fill, lock and connect them. The window itself keeps no processing state.
 */
#pragma once
// The main window: the processing list, the status text and the options.

#include <QWidget>

#include "ui/controls.h"

class QComboBox;
class QShortcut;

namespace alinor {

struct Pictures;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Size inside the frame. The constructor's y steps must add up to no more than ClientHeight:
    // without the three banners they take 4 + 40 + 44 + 124 + 24 + 32 = 268.
    static constexpr int ClientWidth = 308;
    static constexpr int ClientHeight = 380;

    MainWindow(const Pictures& pictures, const QFont& controlFont, const QFont& bannerFont,
               QWidget* parent = nullptr);

    // The accessors return borrowed pointers, set once in the constructor and valid as long as the
    // window lives; callers must not delete them.
    FileDropList* QueueList() const { return queueList_; }
    ImageButton* AddFilesButton() const { return addFilesButton_; }
    ImageButton* AddFolderButton() const { return addFolderButton_; }
    ReadOnlyTextBox* StatusBox() const { return statusBox_; }
    ImageButton* StartButton() const { return startButton_; }
    ImageButton* CancelButton() const { return cancelButton_; }
    QComboBox* IndentCombo() const { return indentCombo_; }
    WrappingCheckBox* BackupCheck() const { return backupCheck_; }
    QShortcut* RemoveShortcut() const { return removeShortcut_; }

    // Moves the window to the middle of its screen.
    void CentreOnScreen();

signals:
    // The close box; the window stays open.
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    FileDropList* queueList_ = nullptr;
    ImageButton* addFilesButton_ = nullptr;
    ImageButton* addFolderButton_ = nullptr;
    ReadOnlyTextBox* statusBox_ = nullptr;
    ImageButton* startButton_ = nullptr;
    ImageButton* cancelButton_ = nullptr;
    QComboBox* indentCombo_ = nullptr;
    WrappingCheckBox* backupCheck_ = nullptr;
    QShortcut* removeShortcut_ = nullptr;
};

} // namespace alinor
