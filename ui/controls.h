#pragma once
// The identifiers of the windows and controls, and the few kinds of control
// that Qt does not offer as they are needed here.

#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>

#include "queue/window_operations.h"

namespace alinor {

namespace WindowId {
inline constexpr int MainWindow = 0;
inline constexpr int FolderWindow = 3;
} // namespace WindowId

namespace ControlId {
inline constexpr int QueueBanner = 0;
inline constexpr int AddFilesButton = 1;
inline constexpr int AddFolderButton = 2;
inline constexpr int FolderBanner = 4;
inline constexpr int FolderPathBox = 5;
inline constexpr int SubfoldersCheck = 6;
inline constexpr int PbCheck = 7;
inline constexpr int PbiCheck = 8;
inline constexpr int OtherExtCheck = 9;
inline constexpr int OtherExtField = 10;
inline constexpr int ChooseFolderButton = 11;
inline constexpr int ConfirmButton = 12;
inline constexpr int RemoveShortcut = 13; // the menu item of the Delete key
inline constexpr int QueueList = 14;
inline constexpr int ProcessingBanner = 15;
inline constexpr int StartButton = 16;
inline constexpr int CancelButton = 17;
inline constexpr int StatusBox = 18;
inline constexpr int OptionsBanner = 19;
inline constexpr int IndentCombo = 20;
inline constexpr int BackupCheck = 21;
} // namespace ControlId

// The property that holds the identifier of a window, control or shortcut.
inline constexpr char IdProperty[] = "alinorId";

// Names an object, gives it its identifier and, for a widget, its place.
void SetIdentity(QObject& object, int id, const char* name);
void Place(QWidget& widget, int id, const char* name, const QRect& geometry);

// A banner image control of the given place, its picture drawn at once.
QLabel* CreateBanner(QWidget& window, int id, const char* name, const QRect& place,
                     const QString& caption, const QImage& icon, const QFont& font);
QIcon IconOf(const QImage& picture);

// A 40 x 40 push button showing a 32 x 32 icon, centred and moved by one
// pixel while pressed, greyed while disabled.
class ImageButton : public QPushButton {
    Q_OBJECT
public:
    ImageButton(const QIcon& icon, const QString& toolTip, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A check box whose caption wraps onto further lines.
class WrappingCheckBox : public QCheckBox {
    Q_OBJECT
public:
    WrappingCheckBox(const QString& text, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QRect IndicatorRect() const;
    QRect CaptionRect() const;
};

// A multi-line text that can be read, selected and copied but not changed,
// without a text cursor. A wrapping box breaks a word too long for a line.
class ReadOnlyTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    ReadOnlyTextBox(bool wrap, QWidget* parent);

    // Replaces the whole text and scrolls to its last line.
    void ShowNewest(const QString& text);
};

// The one-column processing list: rows of a 16 x 16 icon and a text, several
// selectable at once, and files dropped from the desktop reported by path.
class FileDropList : public QTreeWidget {
    Q_OBJECT
public:
    FileDropList(const QString& caption, int columnWidth, QWidget* parent);

    void SetRowIcons(const QIcon& fileIcon, const QIcon& folderIcon);
    void AppendRow(const QString& text, RowIcon icon);
    void RemoveRow(int index); // -1 or past the last row: nothing
    bool IsRowSelected(int index) const;

signals:
    void filesDropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QIcon fileIcon_;
    QIcon folderIcon_;
};

} // namespace alinor
