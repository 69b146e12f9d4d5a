/*
 * Builds the folder window as a fixed column of controls, with y moving down by each row's height
 * and gap. It connects no signals: whoever uses the window reaches the controls through the
 * accessors and answers closeRequested. The controls are children of the window, so those pointers
 * last as long as it does.
 */
#include "ui/folder_window.h"

#include <QCloseEvent>
#include <QLineEdit>

#include "ui/banner.h"
#include "ui/pictures.h"

namespace alinor {

namespace {

constexpr int LeftX = 4;
// ColumnWidth past LeftX; a 40-pixel button there ends at 254, leaving a margin of 4 in
// ClientWidth.
constexpr int ButtonX = 214;
constexpr int ColumnWidth = 210;

} // namespace

FolderWindow::FolderWindow(const Pictures& pictures, const QFont& controlFont,
                           const QFont& bannerFont, QWidget& owner)
    : QWidget(&owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    SetIdentity(*this, WindowId::FolderWindow, "FolderWindow");
    setWindowTitle(QStringLiteral("Alinor"));
    setWindowIcon(pictures.AppIcon);
    setFont(controlFont);
    setFixedSize(ClientWidth, ClientHeight);

    int y = 4;
    CreateBanner(*this, ControlId::FolderBanner, "FolderBanner", {LeftX, y, 250, BannerHeight},
                 QStringLiteral("Ouvrir un dossier"), pictures.QueueIcon, bannerFont);
    y += BannerHeight;

    // Without wrapping, a long path stays on one line and scrolls sideways.
    folderPathBox_ = new ReadOnlyTextBox(false, this);
    Place(*folderPathBox_, ControlId::FolderPathBox, "FolderPathBox", {LeftX, y, ColumnWidth, 40});
    chooseFolderButton_ =
        new ImageButton(IconOf(pictures.FolderIcon), QStringLiteral("Sélection du dossier"), this);
    Place(*chooseFolderButton_, ControlId::ChooseFolderButton, "ChooseFolderButton",
          {ButtonX, y, 40, 40});
    y += 40;

    subfoldersCheck_ = new WrappingCheckBox(
        QStringLiteral("Rechercher également les fichiers dans les sous-dossiers"), this);
    Place(*subfoldersCheck_, ControlId::SubfoldersCheck, "SubfoldersCheck",
          {LeftX, y, ColumnWidth, 32});
    y += 36;

    pbCheck_ = new WrappingCheckBox(QStringLiteral("Traiter tous les fichiers 'pb'"), this);
    Place(*pbCheck_, ControlId::PbCheck, "PbCheck", {LeftX, y, ColumnWidth, 24});
    y += 24;

    pbiCheck_ = new WrappingCheckBox(QStringLiteral("Traiter tous les fichiers 'pbi'"), this);
    Place(*pbiCheck_, ControlId::PbiCheck, "PbiCheck", {LeftX, y, ColumnWidth, 24});
    y += 24;

    otherExtCheck_ = new WrappingCheckBox(QStringLiteral("Traiter tous les fichiers :"), this);
    Place(*otherExtCheck_, ControlId::OtherExtCheck, "OtherExtCheck", {LeftX, y, ColumnWidth, 24});
    otherExtField_ = new QLineEdit(this);
    Place(*otherExtField_, ControlId::OtherExtField, "OtherExtField", {ButtonX, y, 40, 24});
    y += 28;

    confirmButton_ = new QPushButton(QStringLiteral("Valider"), this);
    // y is 192 here, so the button ends at 216, 4 above ClientHeight. A new row needs a larger
    // ClientHeight.
    Place(*confirmButton_, ControlId::ConfirmButton, "ConfirmButton", {LeftX, y, 250, 24});

    // Needs the final size, so it comes after setFixedSize.
    CentreOn(owner);
}

void FolderWindow::CentreOn(const QWidget& owner) {
    QRect place = rect();
    // With the owner's centre at (500, 400), the 258 x 220 window goes to (372, 291). The title
    // bar is not counted.
    place.moveCenter(owner.geometry().center());
    move(place.topLeft());
}

void FolderWindow::closeEvent(QCloseEvent* event) {
    // An accepted close event would hide the window before the receiver has decided.
    event->ignore();
    emit closeRequested();
}

} // namespace alinor
