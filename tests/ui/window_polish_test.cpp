/*
 * Runs a whole Application with scripted dialogs and checks the focus, scrolling and activation
 * that come from both windows working together. The fixture starts the program in a temporary
 * folder, and the tests queue the choosers' answers before clicking the real buttons. Activation
 * and focus change through the event loop, so events are handled before the result is read.
 * OwnedDialogs notes the window each chooser was shown over, which lets a test follow how
 * Application switches the owner.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include <QScrollBar>

#include "ui/application.h"
#include "ui/folder_window.h"
#include "ui/main_window.h"
#include "ui/qt_window_operations.h"
#include "ui_test_support.h"

namespace alinor {
namespace {

using testing::FakeDialogs;
using testing::HandleEvents;
using testing::TempFolder;
using testing::TestApplication;
using testing::WaitFor;
namespace fs = std::filesystem;

QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// Like a modal chooser of the platform, gives the activation back to the
// window it was shown over when it closes.
class OwnedDialogs : public FakeDialogs {
public:
    QString ChooseFolder(const QString& title, const QString& startFolder) override {
        QString folder = FakeDialogs::ChooseFolder(title, startFolder);
        // Noted for a cancelled chooser too, so the list has one entry for each chooser shown.
        FolderOwners.push_back(Owner());
        if (Owner())
            Owner()->activateWindow();
        return folder;
    }
    QStringList ChooseFiles(const QString& title, const QString& startPath,
                            const QString& filterList) override {
        FileOwners.push_back(Owner());
        return FakeDialogs::ChooseFiles(title, startPath, filterList);
    }

    std::vector<QWidget*> FolderOwners;
    std::vector<QWidget*> FileOwners;
};

class WindowPolishTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        fs::create_directories(folder_.Path() / "work");
        app_ = std::make_unique<Application>(folder_.Path() / "work", dialogs_);
        // The empty command-line path adds no entry and starts no run, so a test begins with an
        // idle worker.
        ASSERT_TRUE(app_->Start({}));
        HandleEvents();
    }
    void TearDown() override {
        // The Application destructor waits for the worker without a time limit, so a run still
        // counting down is cancelled here first.
        app_->Flags().CancelRequested = 1;
        WaitFor([&] { return !app_->WorkerRunning(); }, 20000);
    }

    MainWindow& Main() { return *app_->Window(); }
    FolderWindow& Folder() { return *app_->FolderWin(); }

    bool Activate(QWidget& window) {
        window.activateWindow();
        return WaitFor([&] { return QApplication::activeWindow() == &window; }, 2000);
    }

    TempFolder folder_;
    OwnedDialogs dialogs_;
    // Declared last and so destroyed first: it keeps a reference to dialogs_ and works inside
    // folder_.
    std::unique_ptr<Application> app_;
};

TEST_F(WindowPolishTest, TheStatusBoxShowsNoCursorAndTakesNoFocusWhenARunStarts) {
    EXPECT_EQ(Main().StatusBox()->cursorWidth(), 0);
    EXPECT_EQ(Folder().FolderPathBox()->cursorWidth(), 0);

    const fs::path problem = folder_.Path() / "problem.pb";
    std::ofstream(problem, std::ios::binary) << "EndIf\r\n"; // counts down before replacing
    dialogs_.QueueFiles({Q(problem)});
    Main().AddFilesButton()->click();
    ASSERT_TRUE(Activate(Main()));
    // Focus starts on the button that begins the run, so the checks below show where it goes once
    // the run is under way.
    Main().StartButton()->setFocus();
    ASSERT_TRUE(WaitFor([&] { return Main().StartButton()->hasFocus(); }, 2000));

    Main().StartButton()->click();
    ASSERT_TRUE(WaitFor([&] { return Main().CancelButton()->isVisible(); }));
    HandleEvents();
    EXPECT_FALSE(Main().StatusBox()->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), &Main());
}

TEST_F(WindowPolishTest, ALongStatusTextWrapsAndShowsItsNewestLine) {
    QString text = QStringLiteral("Traitement du fichier : /home/") + QString(200, u'a') +
                   QStringLiteral(".pb");
    for (int i = 1; i <= 12; ++i)
        text += QStringLiteral("\nLigne %1").arg(i);
    // With the first line and the twelve numbered ones this makes 14 lines, more than the box
    // shows at once.
    text += QStringLiteral("\nRemplacement dans 30 secondes");
    QtWindowOperations(Main()).SetStatusText(text.toStdU16String());
    HandleEvents();

    QPlainTextEdit& box = *Main().StatusBox();
    EXPECT_EQ(box.toPlainText(), text);
    EXPECT_EQ(box.horizontalScrollBar()->maximum(), 0) << "the long name wraps";
    EXPECT_GT(box.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(box.verticalScrollBar()->value(), box.verticalScrollBar()->maximum());
    // A cursor of its own is moved to the end, so the check measures the view without scrolling
    // it.
    QTextCursor end(box.document());
    end.movePosition(QTextCursor::End);
    EXPECT_TRUE(box.viewport()->rect().contains(box.cursorRect(end))) << "the last line is shown";
}

TEST_F(WindowPolishTest, TheFolderWindowIsActiveAgainWhenTheFolderChooserCloses) {
    dialogs_.QueueFolder(Q(folder_.Path()));
    Main().AddFolderButton()->click();
    EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &Folder(); }, 2000));

    ASSERT_TRUE(Activate(Main()));
    Folder().ChooseFolderButton()->click(); // cancelled
    EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &Folder(); }, 2000));
    EXPECT_EQ(dialogs_.FolderOwners, (std::vector<QWidget*>{&Folder(), &Folder()}));

    // ChooseFolderPath must have handed ownership back to the main window, or this chooser would
    // be noted over the folder window.
    Main().AddFilesButton()->click();
    EXPECT_EQ(dialogs_.FileOwners, (std::vector<QWidget*>{&Main()}));
}

} // namespace
} // namespace alinor
