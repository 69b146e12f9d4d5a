/*
 * Builds a fixed-size window from top to bottom: a running y moves past each banner and block of
 * controls, while the x positions and widths are constants. The constructor creates, names and
 * places the controls but connects none of their signals, so their behaviour has to be attached
 * through the accessors. A request to close is passed on as a signal and not carried out.
 */
#include "ui/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>

#include "ui/banner.h"
#include "ui/pictures.h"

namespace alinor {

namespace {

// These widths depend on each other: the buttons start at 4 + 260 = 264 and end at 264 + 40 = 304,
// which is also where a banner ends (4 + 300). That leaves a margin of 4 inside ClientWidth.
constexpr int LeftX = 4;
constexpr int ButtonX = 264;
constexpr int BannerWidth = 300;
constexpr int ColumnWidth = 260;
constexpr int ButtonSize = 40;

// The position of an item carries its meaning: index 0 is the real tab and index n from 1 to 10 is
// n spaces. Inserting or reordering items breaks that match.
QStringList IndentItems() {
    QStringList items{QStringLiteral("Indentation : Vrai tabulation"),
                      QStringLiteral("Indentation : 1 espace")};
    for (int blanks = 2; blanks <= 10; ++blanks)
        items.append(QStringLiteral("Indentation : %1 espaces").arg(blanks));
    return items;
}

} // namespace

// CustomizeWindowHint drops the default title bar buttons, so only those listed appear; maximising
// is left out because the size is fixed. Creation order matters, as Qt's default tab order follows
// it.
MainWindow::MainWindow(const Pictures& pictures, const QFont& controlFont, const QFont& bannerFont,
                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    SetIdentity(*this, WindowId::MainWindow, "MainWindow");
    setWindowTitle(QStringLiteral("Alinor"));
    setWindowIcon(pictures.AppIcon);
    // Set on the window so that children without a font of their own inherit it; the banners are
    // given bannerFont instead.
    setFont(controlFont);
    setFixedSize(ClientWidth, ClientHeight);

    int y = 4;
    CreateBanner(*this, ControlId::QueueBanner, "QueueBanner",
                 {LeftX, y, BannerWidth, BannerHeight}, QStringLiteral("Liste de traitement"),
                 pictures.QueueIcon, bannerFont);
    y += BannerHeight;

    queueList_ = new FileDropList(QStringLiteral("Fichier(s) ou dossier(s) à traiter"), 228, this);
    Place(*queueList_, ControlId::QueueList, "QueueList", {LeftX, y, ColumnWidth, 80});
    queueList_->SetRowIcons(IconOf(pictures.FileRowIcon), IconOf(pictures.FolderRowIcon));
    addFilesButton_ = new ImageButton(IconOf(pictures.FileIcon),
                                      QStringLiteral("Ajouter un ou plusieurs fichiers"), this);
    Place(*addFilesButton_, ControlId::AddFilesButton, "AddFilesButton",
          {ButtonX, y, ButtonSize, ButtonSize});
    // Advances by one button, not by the list's 80, so that the second button sits beside the
    // lower half of the list.
    y += 40;

    addFolderButton_ =
        new ImageButton(IconOf(pictures.FolderIcon), QStringLiteral("Ajouter un dossier"), this);
    Place(*addFolderButton_, ControlId::AddFolderButton, "AddFolderButton",
          {ButtonX, y, ButtonSize, ButtonSize});
    // 40 for the button plus a gap of 4; together with the previous 40 this clears the list.
    y += 44;

    CreateBanner(*this, ControlId::ProcessingBanner, "ProcessingBanner",
                 {LeftX, y, BannerWidth, BannerHeight}, QStringLiteral("Traitement"),
                 pictures.ProcessingIcon, bannerFont);
    y += BannerHeight;

    statusBox_ = new ReadOnlyTextBox(true, this);
    Place(*statusBox_, ControlId::StatusBox, "StatusBox", {LeftX, y, ColumnWidth, 120});
    startButton_ =
        new ImageButton(IconOf(pictures.StartIcon), QStringLiteral("Lancer le traitement"), this);
    Place(*startButton_, ControlId::StartButton, "StartButton",
          {ButtonX, y, ButtonSize, ButtonSize});
    cancelButton_ =
        new ImageButton(IconOf(pictures.CancelIcon), QStringLiteral("Annuler le traitement"), this);
    Place(*cancelButton_, ControlId::CancelButton, "CancelButton",
          {ButtonX, y, ButtonSize, ButtonSize});
    // Shares the start button's rectangle, so only one of the two may be visible. The explicit
    // hide also keeps it from appearing when the window is shown.
    cancelButton_->hide();
    y += 124;

    CreateBanner(*this, ControlId::OptionsBanner, "OptionsBanner",
                 {LeftX, y, BannerWidth, BannerHeight}, QStringLiteral("Options"),
                 pictures.OptionsIcon, bannerFont);
    y += BannerHeight;

    indentCombo_ = new QComboBox(this);
    Place(*indentCombo_, ControlId::IndentCombo, "IndentCombo", {LeftX, y, ColumnWidth, 24});
    indentCombo_->addItems(IndentItems());
    // Lets the popup show all 11 entries without scrolling.
    indentCombo_->setMaxVisibleItems(indentCombo_->count());
    y += 24;

    backupCheck_ = new WrappingCheckBox(
        QStringLiteral("Faire une copie de sauvegarde avant le traitement d'un fichier"), this);
    Place(*backupCheck_, ControlId::BackupCheck, "BackupCheck", {LeftX, y, ColumnWidth, 32});

    removeShortcut_ = new QShortcut(QKeySequence(Qt::Key_Delete), this);
    removeShortcut_->setContext(Qt::WindowShortcut);
    // Holding the key down triggers the shortcut once, not once per key repeat.
    removeShortcut_->setAutoRepeat(false);
    SetIdentity(*removeShortcut_, ControlId::RemoveShortcut, "RemoveShortcut");
}

void MainWindow::CentreOnScreen() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Works on the frame, title bar included, because move() places the frame's corner. In an
    // available area of 1920 x 1040 at the origin, a 308 x 380 frame lands at (806, 330).
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open. close() called from code ends up here as well, so
    // a listener that calls it gets the signal again and no closed window.
    event->ignore();
    emit closeRequested();
}

} // namespace alinor
