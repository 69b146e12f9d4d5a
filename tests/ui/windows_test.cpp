/*
 * Pins down the look and the fixed layout of both windows, built directly and without an
 * Application, so no button is wired to an action here. Tables of ControlRow describe the controls
 * of a window, and ExpectControls looks each one up by its id property, compares it with its row
 * and then checks the tab order. Further tests cover window frames, fonts, the settings of single
 * controls, painting of the image button and the row handling of the list. The decoded pictures
 * are shared by the whole suite, while the windows are built anew for each test.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QAbstractButton>
#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>

#include "ui/controls.h"
#include "ui/folder_window.h"
#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/pictures.h"
#include "ui_test_support.h"

namespace alinor {
namespace {

using testing::TestApplication;

struct ControlRow {
    int Id;
    const char* Name;
    const char* Kind; // class name
    QRect Geometry;
    QString Caption; // text, header or tooltip-less caption
    QString ToolTip;
    bool Visible;
    bool Checked;
};

// The child of window that carries id, or nullptr.
QWidget* FindControl(const QWidget& window, int id) {
    for (QWidget* child : window.findChildren<QWidget*>()) {
        QVariant value = child->property(IdProperty);
        // A widget without the property gives an invalid value whose toInt() is 0, the id of
        // QueueBanner, so validity is tested first. The window comparison is needed because
        // findChildren also goes down into the folder window, which is a child of the main one.
        if (value.isValid() && value.toInt() == id && child->window() == &window)
            return child;
    }
    return nullptr;
}

// The caption a control shows, by kind.
QString CaptionOf(const QWidget& control) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control))
        return button->text();
    if (const auto* list = qobject_cast<const QTreeWidget*>(&control))
        return list->headerItem()->text(0);
    if (const auto* box = qobject_cast<const QPlainTextEdit*>(&control))
        return box->toPlainText();
    if (const auto* field = qobject_cast<const QLineEdit*>(&control))
        return field->text();
    // Labels and combo boxes end here, so their rows carry an empty caption.
    return {};
}

// Controls that are not buttons count as unticked, which lets every row state a value.
bool CheckedOf(const QWidget& control) {
    const auto* button = qobject_cast<const QAbstractButton*>(&control);
    return button && button->isChecked();
}

// The rows must stand in the order the controls were created, because the names gathered from them
// are compared with the focus chain at the end. A missing control ends this function at once, but
// the calling test goes on, since ASSERT only returns from the function it stands in.
void ExpectControls(const QWidget& window, const std::vector<ControlRow>& rows) {
    std::vector<QString> created;
    for (const ControlRow& row : rows) {
        SCOPED_TRACE(row.Name);
        QWidget* control = FindControl(window, row.Id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->objectName(), QString::fromLatin1(row.Name));
        EXPECT_STREQ(control->metaObject()->className(), row.Kind);
        EXPECT_EQ(control->geometry(), row.Geometry);
        EXPECT_EQ(CaptionOf(*control), row.Caption);
        EXPECT_EQ(control->toolTip(), row.ToolTip);
        // Asks whether the control would show if its window did. The folder window is hidden
        // during these tests, so isVisible() would be false for all its controls.
        EXPECT_EQ(control->isVisibleTo(&window), row.Visible);
        EXPECT_TRUE(control->isEnabled());
        EXPECT_EQ(CheckedOf(*control), row.Checked);
        // bottom() is the last row inside the control, hence the + 1. BackupCheck at y 344 with
        // height 32 has bottom() 375 and ends at 376, within the window height of 380.
        EXPECT_LE(control->geometry().bottom() + 1, window.height());
        if (control->focusPolicy() & Qt::TabFocus)
            created.push_back(control->objectName());
    }
    // Tab moves through the controls in the order of creation.
    std::vector<QString> chain;
    // The focus chain is a ring that leads back to the window. It also passes through inner
    // widgets such as viewports, which have no id and are left out. Hidden controls stay in the
    // chain, so CancelButton is expected in its place.
    for (QWidget* w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain()) {
        if (w->property(IdProperty).isValid() && (w->focusPolicy() & Qt::TabFocus))
            chain.push_back(w->objectName());
    }
    EXPECT_EQ(chain, created);
}

class WindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Widgets need a running QApplication, so it is set up before anything else in the suite.
        TestApplication();
        pictures_ = new Pictures(DecodePictures());
    }
    static void TearDownTestSuite() {
        // Runs after the last fixture is gone, so no window is left that was built from these
        // pictures.
        delete pictures_;
        pictures_ = nullptr;
    }
    void SetUp() override {
        main_ = std::make_unique<MainWindow>(*pictures_, ControlFont(), BannerFont());
        main_->show();
        // The main window is the parent and deletes this one, so the fixture keeps a plain pointer
        // and must not delete it.
        folder_ = new FolderWindow(*pictures_, ControlFont(), BannerFont(), *main_);
    }

    static Pictures* pictures_;
    std::unique_ptr<MainWindow> main_;
    FolderWindow* folder_ = nullptr;
};

Pictures* WindowsTest::pictures_ = nullptr;

// Too long for one line of the 260-pixel check box. CheckBoxesToggleOnTheirWholeCaption clicks on
// its second line.
const QString BackupText =
    QStringLiteral("Faire une copie de sauvegarde avant le traitement d'un fichier");

TEST_F(WindowsTest, MainWindowControls) {
    // Rows follow creation order, not id order, and geometry is x, y, width, height. The list ends
    // at 4 + 260 = 264, where the buttons begin; these end at 304, and a margin of 4 gives the
    // window width of 308. StartButton and CancelButton share one place, so only one of them may
    // be visible at a time.
    const std::vector<ControlRow> rows = {
        {0, "QueueBanner", "QLabel", {4, 4, 300, 36}, "", "", true, false},
        {14,
         "QueueList",
         "alinor::FileDropList",
         {4, 40, 260, 80},
         QStringLiteral("Fichier(s) ou dossier(s) à traiter"),
         "",
         true,
         false},
        {1,
         "AddFilesButton",
         "alinor::ImageButton",
         {264, 40, 40, 40},
         "",
         QStringLiteral("Ajouter un ou plusieurs fichiers"),
         true,
         false},
        {2,
         "AddFolderButton",
         "alinor::ImageButton",
         {264, 80, 40, 40},
         "",
         QStringLiteral("Ajouter un dossier"),
         true,
         false},
        {15, "ProcessingBanner", "QLabel", {4, 124, 300, 36}, "", "", true, false},
        {18, "StatusBox", "alinor::ReadOnlyTextBox", {4, 160, 260, 120}, "", "", true, false},
        {16,
         "StartButton",
         "alinor::ImageButton",
         {264, 160, 40, 40},
         "",
         QStringLiteral("Lancer le traitement"),
         true,
         false},
        {17,
         "CancelButton",
         "alinor::ImageButton",
         {264, 160, 40, 40},
         "",
         QStringLiteral("Annuler le traitement"),
         false,
         false},
        {19, "OptionsBanner", "QLabel", {4, 284, 300, 36}, "", "", true, false},
        {20, "IndentCombo", "QComboBox", {4, 320, 260, 24}, "", "", true, false},
        {21,
         "BackupCheck",
         "alinor::WrappingCheckBox",
         {4, 344, 260, 32},
         BackupText,
         "",
         true,
         false},
    };
    ExpectControls(*main_, rows);
    // The box exists by now as a descendant of the main window, but it belongs to the folder
    // window and must not be found here.
    EXPECT_EQ(FindControl(*main_, ControlId::FolderPathBox), nullptr);
}

TEST_F(WindowsTest, FolderWindowControls) {
    // These are the states straight after construction: all boxes are unticked and OtherExtField
    // is enabled. Application::AddFolder sets the ticks and disables the field when it opens the
    // window. The last control ends at 192 + 24 = 216, and a margin of 4 gives the height of 220.
    const std::vector<ControlRow> rows = {
        {4, "FolderBanner", "QLabel", {4, 4, 250, 36}, "", "", true, false},
        {5, "FolderPathBox", "alinor::ReadOnlyTextBox", {4, 40, 210, 40}, "", "", true, false},
        {11,
         "ChooseFolderButton",
         "alinor::ImageButton",
         {214, 40, 40, 40},
         "",
         QStringLiteral("Sélection du dossier"),
         true,
         false},
        {6,
         "SubfoldersCheck",
         "alinor::WrappingCheckBox",
         {4, 80, 210, 32},
         QStringLiteral("Rechercher également les fichiers dans les sous-dossiers"),
         "",
         true,
         false},
        {7,
         "PbCheck",
         "alinor::WrappingCheckBox",
         {4, 116, 210, 24},
         QStringLiteral("Traiter tous les fichiers 'pb'"),
         "",
         true,
         false},
        {8,
         "PbiCheck",
         "alinor::WrappingCheckBox",
         {4, 140, 210, 24},
         QStringLiteral("Traiter tous les fichiers 'pbi'"),
         "",
         true,
         false},
        {9,
         "OtherExtCheck",
         "alinor::WrappingCheckBox",
         {4, 164, 210, 24},
         QStringLiteral("Traiter tous les fichiers :"),
         "",
         true,
         false},
        {10, "OtherExtField", "QLineEdit", {214, 164, 40, 24}, "", "", true, false},
        {12,
         "ConfirmButton",
         "QPushButton",
         {4, 192, 250, 24},
         QStringLiteral("Valider"),
         "",
         true,
         false},
    };
    ExpectControls(*folder_, rows);
}

TEST_F(WindowsTest, WindowFrames) {
    struct Frame {
        QWidget* Window;
        int Id;
        QSize Size;
        bool Visible;
    };
    for (const Frame& frame :
         {Frame{main_.get(), 0, {308, 380}, true}, Frame{folder_, 3, {258, 220}, false}}) {
        SCOPED_TRACE(frame.Id);
        EXPECT_TRUE(frame.Window->isWindow());
        EXPECT_EQ(frame.Window->property(IdProperty).toInt(), frame.Id);
        EXPECT_EQ(frame.Window->windowTitle(), QStringLiteral("Alinor"));
        EXPECT_EQ(frame.Window->size(), frame.Size);
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        EXPECT_EQ(frame.Window->minimumSize(), frame.Size);
        EXPECT_EQ(frame.Window->maximumSize(), frame.Size);
        EXPECT_FALSE(frame.Window->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(frame.Window->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(frame.Window->windowIcon().isNull());
        EXPECT_EQ(frame.Window->isVisible(), frame.Visible);
    }
    EXPECT_TRUE(main_->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(folder_->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(folder_->parentWidget(), main_.get());
    // The Manhattan length is |dx| + |dy|, so centres 20 pixels apart on both axes still pass.
    const QPoint offset = folder_->geometry().center() - main_->geometry().center();
    EXPECT_LE(offset.manhattanLength(), 40) << "centred on the main window";
}

TEST_F(WindowsTest, FontsAreVerdanaOrTheSystemSansSerif) {
    struct Case {
        QFont Font;
        int Points;
    };
    for (const Case& c : {Case{ControlFont(), 8}, Case{BannerFont(), 10}}) {
        // QFont holds what was asked for, QFontInfo what the system matched to it. The family only
        // has to be non-empty, so no font name is required of the machine running the test.
        QFontInfo info(c.Font);
        EXPECT_EQ(c.Font.pointSize(), c.Points);
        EXPECT_EQ(info.styleHint(), QFont::SansSerif);
        EXPECT_FALSE(info.family().isEmpty());
        EXPECT_EQ(c.Font.weight(), QFont::Normal);
    }
    // The fonts of the list and the button are compared too, to show that the window font reaches
    // its controls.
    EXPECT_EQ(main_->font().pointSize(), 8);
    EXPECT_EQ(main_->QueueList()->font().pointSize(), 8);
    EXPECT_EQ(folder_->ConfirmButton()->font().pointSize(), 8);
}

TEST_F(WindowsTest, ControlKinds) {
    FileDropList& list = *main_->QueueList();
    EXPECT_EQ(list.columnCount(), 1);
    EXPECT_EQ(list.columnWidth(0), 228);
    EXPECT_EQ(list.iconSize(), QSize(16, 16));
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(list.isSortingEnabled());
    EXPECT_EQ(list.editTriggers(), QAbstractItemView::NoEditTriggers);
    // An item view receives drags through its viewport, so the flag is read there and not on the
    // list itself.
    EXPECT_TRUE(list.viewport()->acceptDrops());
    EXPECT_EQ(list.frameShadow(), QFrame::Sunken);

    for (ImageButton* button :
         {main_->AddFilesButton(), main_->AddFolderButton(), main_->StartButton(),
          main_->CancelButton(), folder_->ChooseFolderButton()}) {
        EXPECT_EQ(button->iconSize(), QSize(32, 32));
        EXPECT_FALSE(button->icon().isNull());
    }

    EXPECT_TRUE(main_->StatusBox()->isReadOnly());
    EXPECT_EQ(main_->StatusBox()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_TRUE(folder_->FolderPathBox()->isReadOnly());
    EXPECT_EQ(folder_->FolderPathBox()->lineWrapMode(), QPlainTextEdit::NoWrap);

    QComboBox& combo = *main_->IndentCombo();
    EXPECT_FALSE(combo.isEditable());
    // One entry for the tabulator and ten for 1 to 10 blanks. From index 1 on, the index equals
    // the number of blanks. The count is asserted because the item texts below rely on it.
    ASSERT_EQ(combo.count(), 11);
    EXPECT_EQ(combo.maxVisibleItems(), 11);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("Indentation : Vrai tabulation"));
    EXPECT_EQ(combo.itemText(1), QStringLiteral("Indentation : 1 espace"));
    for (int i = 2; i <= 10; ++i)
        EXPECT_EQ(combo.itemText(i), QStringLiteral("Indentation : %1 espaces").arg(i));

    QShortcut& shortcut = *main_->RemoveShortcut();
    // A shortcut is a QObject but no widget, so FindControl cannot return it and its id is checked
    // here.
    EXPECT_EQ(shortcut.property(IdProperty).toInt(), ControlId::RemoveShortcut);
    EXPECT_EQ(shortcut.key(), QKeySequence(Qt::Key_Delete));
    // With this context the Delete key works wherever the focus is inside the main window, not
    // just in the list.
    EXPECT_EQ(shortcut.context(), Qt::WindowShortcut);
    EXPECT_EQ(shortcut.parent(), main_.get());
}

TEST_F(WindowsTest, CheckBoxesToggleOnTheirWholeCaption) {
    WrappingCheckBox& box = *main_->BackupCheck();
    EXPECT_FALSE(box.isChecked());
    box.click();
    EXPECT_TRUE(box.isChecked());
    // The box is 260 by 32 pixels, so (240, 28) lies far right in its lower half, away from the
    // tick mark. The click() above left the box ticked, and this second click must untick it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(240, 28), box.mapToGlobal(QPointF(240, 28)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The button state of a release event describes the time after it, so it holds no button,
    // unlike that of the press.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(240, 28),
                        box.mapToGlobal(QPointF(240, 28)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&box, &press);
    QApplication::sendEvent(&box, &release);
    EXPECT_FALSE(box.isChecked()) << "a click on the second line of the caption";
}

// The box holding the pure red pixels of a grabbed widget.
QRect RedArea(QWidget& widget) {
    // grab() paints the widget into a pixmap even when it is not on screen. Each matching pixel
    // widens the rectangle, so the result spans the outermost red pixels, and it stays null when
    // there are none. Blended or greyed pixels do not count.
    const QImage image = widget.grab().toImage();
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == qRgb(255, 0, 0))
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

TEST_F(WindowsTest, ImageButtonCentresItsIconMovesItWhilePressedAndGreysIt) {
    QImage red(32, 32, QImage::Format_RGBA8888);
    red.fill(Qt::red);
    // A local child of main_: it is destroyed at the end of the test, before main_ could delete it
    // as its parent.
    ImageButton button(IconOf(red), QStringLiteral("tip"), main_.get());
    button.setGeometry(0, 0, 40, 40);
    // A 32-pixel icon in a 40-pixel button leaves (40 - 32) / 2 = 4 on each side. Pressing moves
    // it one pixel right and down, to 5.
    EXPECT_EQ(RedArea(button), QRect(4, 4, 32, 32));
    button.setDown(true);
    EXPECT_EQ(RedArea(button), QRect(5, 5, 32, 32));
    button.setDown(false);
    button.setEnabled(false);
    EXPECT_TRUE(RedArea(button).isNull()) << "greyed";
}

TEST_F(WindowsTest, ListRowsKeepTheirOrderAndIcons) {
    FileDropList& list = *main_->QueueList();
    list.AppendRow(QStringLiteral("b.pb"), RowIcon::File);
    list.AppendRow(QStringLiteral("a/ *.pb"), RowIcon::Folder);
    list.AppendRow(QStringLiteral("c.pbi"), RowIcon::File);
    ASSERT_EQ(list.topLevelItemCount(), 3);
    EXPECT_EQ(list.topLevelItem(0)->text(0), QStringLiteral("b.pb"));
    EXPECT_EQ(list.topLevelItem(1)->text(0), QStringLiteral("a/ *.pb"));
    // Icons cannot be compared directly, so they are drawn at the list's icon size and their
    // pixels compared.
    const auto iconImage = [&](int row) {
        return list.topLevelItem(row)->icon(0).pixmap(16, 16).toImage();
    };
    EXPECT_FALSE(iconImage(1).isNull());
    EXPECT_NE(iconImage(0), iconImage(1)) << "file and folder rows";
    EXPECT_EQ(iconImage(0), iconImage(2));
    list.topLevelItem(2)->setSelected(true);
    EXPECT_FALSE(list.IsRowSelected(0));
    EXPECT_TRUE(list.IsRowSelected(2));
    EXPECT_FALSE(list.IsRowSelected(3));
    // Indexes just outside the three rows, 0 to 2, must be ignored and leave the list as it is.
    for (int index : {-1, 3})
        list.RemoveRow(index);
    EXPECT_EQ(list.topLevelItemCount(), 3);
    list.RemoveRow(0);
    EXPECT_EQ(list.topLevelItem(0)->text(0), QStringLiteral("a/ *.pb"));
}

} // namespace
} // namespace alinor
