/*
 * Drives the whole application through its widgets, with dialogs replaced by FakeDialogs and files
 * kept in a temporary folder. Most tests prepare files, call Start, act by clicks, keys or drops,
 * and then compare the visible rows, the queue entries and the bytes on disk. Runs happen on a
 * worker, so tests that start one wait for its end before they look at the results. The last tests
 * check the free functions for command line paths, extension lists and the working folder without
 * starting an application.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "config/syntax_tables.h"
#include "ui/application.h"
#include "ui/folder_window.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

namespace alinor {
namespace {

using testing::FakeDialogs;
using testing::HandleEvents;
using testing::TempFolder;
using testing::TestApplication;
using testing::WaitFor;
namespace fs = std::filesystem;

// A line that closes a level never opened: the job counts down before replacing.
const std::string ProblemSource = "EndIf\r\n";

// The temporary stream is closed when the statement ends, so the application started next finds
// the complete file.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that is missing reads as empty, so comparing with a non-empty text also shows that it
// exists.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// Gives each test its own settings folder (work_) and source folder (files_), so neither saved
// settings nor sources pass from one test to the next. The application is not started in SetUp,
// because tests first write the settings and sources that the start is to find.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        work_ = folder_.Path() / "work";
        files_ = folder_.Path() / "files";
        fs::create_directories(work_);
        fs::create_directories(files_);
    }
    void TearDown() override {
        if (app_) {
            // A test may end, or fail, while a countdown still holds the worker. Asking for the
            // cancel and waiting here lets the worker stop before the members are destroyed.
            app_->Flags().CancelRequested = 1;
            WaitFor([&] { return !app_->WorkerRunning(); }, 20000);
        }
    }

    Application& Start(const QString& commandLine = {}) {
        app_ = std::make_unique<Application>(work_, dialogs_);
        EXPECT_TRUE(app_->Start(commandLine));
        // Handles the events that the start has left pending, so that tests begin with a settled
        // window.
        HandleEvents();
        return *app_;
    }
    MainWindow& Main() { return *app_->Window(); }
    FolderWindow& Folder() { return *app_->FolderWin(); }

    std::vector<std::u16string> RowTexts() {
        std::vector<std::u16string> texts;
        FileDropList& list = *Main().QueueList();
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            texts.push_back(list.topLevelItem(i)->text(0).toStdU16String());
        return texts;
    }
    std::vector<QueueEntry> Entries() { return app_->Queue().Entries(); }

    // Imitates a drag from a file manager: an enter event, then a drop, both sent to the viewport,
    // the part of an item view that receives drags. Both propose a move, so the check at the end
    // shows that the list itself changed the action to a copy; a source told "move" might delete
    // its files.
    void Drop(const QStringList& paths) {
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        auto* data = new QMimeData;
        data->setUrls(urls);
        QWidget* viewport = Main().QueueList()->viewport();
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(QPoint(20, 20), actions, data, Qt::LeftButton, Qt::NoModifier);
        enter.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(viewport, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), actions, data, Qt::LeftButton, Qt::NoModifier);
        drop.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(viewport, &drop);
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction) << "the dropped files are not moved";
        // Deleted only after both events are done, as they point to the data without owning it.
        delete data;
    }

    // Delete depends on which window is active, so the window is activated first and given time to
    // become so before the key is sent.
    void PressDelete(QWidget& window) {
        window.activateWindow();
        WaitFor([&] { return QApplication::activeWindow() == &window; }, 2000);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
        // The key goes to the widget with the focus, as it would when typed, or to the window
        // itself when nothing has the focus.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        HandleEvents();
    }

    void SelectRows(std::initializer_list<int> rows) {
        FileDropList& list = *Main().QueueList();
        // The given rows replace the earlier selection instead of adding to it.
        list.clearSelection();
        for (int row : rows)
            list.topLevelItem(row)->setSelected(true);
    }

    // Starts a run on a file whose countdown holds the worker.
    void StartCountdown() {
        WriteFile(files_ / "problem.pb", ProblemSource);
        Drop({Q(files_ / "problem.pb")});
        Main().StartButton()->click();
        // The Cancel button shows that the run is under way. A failed ASSERT leaves just this
        // helper, and the calling test goes on.
        ASSERT_TRUE(WaitFor([&] { return Main().CancelButton()->isVisible(); }));
    }

    TempFolder folder_;
    fs::path work_;
    fs::path files_;
    FakeDialogs dialogs_;
    // Declared last and so destroyed first, while the dialogs and the folder it was started with
    // still exist.
    std::unique_ptr<Application> app_;
};

TEST_F(ApplicationTest, StartUpShowsTheMainWindowWithTheSettings) {
    WriteFile(work_ / "Alinor.ini", "Tab = ___\r\nBackup = 0\r\n");
    Start();
    EXPECT_TRUE(Main().isVisible());
    EXPECT_FALSE(Folder().isVisible());
    // Three underscores in the file mean three spaces. Entry 0 is the tab and entry 2 is two
    // spaces, as the next test shows, so three spaces are entry 3.
    EXPECT_EQ(Main().IndentCombo()->currentIndex(), 3);
    EXPECT_FALSE(Main().BackupCheck()->isChecked());
    EXPECT_EQ(app_->UserSettings().IndentUnit, u"   ");
    EXPECT_TRUE(Main().StartButton()->isVisible());
    EXPECT_FALSE(Main().CancelButton()->isVisible());
    EXPECT_EQ(dialogs_.Owner(), &Main());
    // The test wrote none of these files, so the start must have created them.
    for (std::string_view name : ConfigFileNames)
        EXPECT_TRUE(fs::is_regular_file(work_ / name)) << name;
    EXPECT_TRUE(dialogs_.Calls().empty());
    EXPECT_FALSE(app_->QuitReady());
}

TEST_F(ApplicationTest, AnUnknownUnitSelectsNoEntryUntilOneIsPicked) {
    WriteFile(work_ / "Alinor.ini", "Tab = ____________\r\n");
    Start();
    QComboBox& combo = *Main().IndentCombo();
    EXPECT_EQ(combo.currentIndex(), -1);
    // Twelve spaces match no entry, yet the setting keeps them: an empty selection must not
    // overwrite the value from the file.
    EXPECT_EQ(app_->UserSettings().IndentUnit, std::u16string(12, u' '));
    combo.setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&combo, &down);
    // From no selection, index -1, one Down leads to entry 0, the tab.
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(app_->UserSettings().IndentUnit, u"\t");
    QApplication::sendEvent(&combo, &down);
    QApplication::sendEvent(&combo, &down);
    // Two more steps lead from entry 0 to entry 2, two spaces.
    EXPECT_EQ(app_->UserSettings().IndentUnit, u"  ");
    Main().BackupCheck()->click();
    EXPECT_EQ(app_->UserSettings().Backup, 0);
    Main().BackupCheck()->click();
    EXPECT_EQ(app_->UserSettings().Backup, 1);
    app_->Finish();
    // The file starts with the UTF-8 mark and an empty line. Spaces are written back as
    // underscores, and the two clicks on the check box have brought Backup back to 1.
    EXPECT_EQ(ReadFile(work_ / "Alinor.ini"), "\xEF\xBB\xBF\r\nTab = __\r\nBackup = 1\r\n");
}

TEST_F(ApplicationTest, TheUpdateQuestionIsAskedThroughTheDialogs) {
    // The file's own text makes it possible to tell below whether it was replaced.
    WriteFile(work_ / std::string(ConfigFileNames[0]), "; mine\r\nif\r\n");
    WriteFile(work_ / std::string(VersionFileName), "Version = 0\r\n");
    // Has to be set before Start, since the question is asked during it.
    dialogs_.AnswerYes(false);
    Start();
    ASSERT_EQ(dialogs_.Calls().size(), 1u);
    EXPECT_EQ(dialogs_.Calls()[0].Kind, "question");
    EXPECT_EQ(dialogs_.Calls()[0].Title, QStringLiteral("Mise à jour"));
    EXPECT_EQ(dialogs_.Calls()[0].Text,
              QStringLiteral("Une mise à jour des fichiers de paramètres est disponible.\n\n"
                             "Souhaitez-vous mettre à jour ces fichiers ?\nLes fichiers actuels "
                             "seront remplacés par les nouveaux."));
    // After the answer "no" the user's file is unchanged, byte for byte.
    EXPECT_EQ(ReadFile(work_ / std::string(ConfigFileNames[0])), "; mine\r\nif\r\n");
}

TEST_F(ApplicationTest, AConfigurationFileThatCannotBeLoadedEndsTheStart) {
    // A folder that bears the name of a configuration file cannot be read as one.
    fs::create_directory(work_ / std::string(ConfigFileNames[3]));
    // Built here and not by the fixture's Start, which expects the start to succeed.
    Application app(work_, dialogs_);
    EXPECT_FALSE(app.Start(QString()));
    EXPECT_EQ(app.Window(), nullptr);
    ASSERT_EQ(dialogs_.Calls().size(), 1u);
    EXPECT_EQ(dialogs_.Calls()[0].Kind, "message");
    EXPECT_EQ(dialogs_.Calls()[0].Title, QStringLiteral("Erreur"));
    // A start that fails leaves no settings file behind.
    EXPECT_FALSE(fs::exists(work_ / "Alinor.ini"));
}

TEST_F(ApplicationTest, AddFilesByTheChooser) {
    Start();
    const QString a = Q(files_ / "a.pb");
    const QString b = Q(files_ / "b.pbi");
    dialogs_.QueueFiles({a, b});
    Main().AddFilesButton()->click();
    ASSERT_EQ(dialogs_.Calls().size(), 1u);
    const FakeDialogs::Call& call = dialogs_.Calls()[0];
    EXPECT_EQ(call.Kind, "files");
    EXPECT_EQ(call.Title, QStringLiteral("Ajouter un fichier"));
    EXPECT_EQ(call.Text, QString());
    EXPECT_EQ(call.Filters, QStringLiteral("Code PureBasic|*.pb;*.pbi|Tous les fichiers|*.*"));
    EXPECT_EQ(RowTexts(), (std::vector<std::u16string>{u"a.pb", u"b.pbi"}));
    // The row shows just the file name, while the queue entry keeps the full path.
    EXPECT_EQ(Entries()[1].File, b.toStdU16String());
    // Choosing files leaves the last path alone; dropping them sets it, as the next test shows.
    EXPECT_EQ(app_->LastPath(), QString());

    Main().AddFilesButton()->click(); // cancelled
    // The one queued answer was used by the first click, so this chooser returns nothing and the
    // rows stay as they were.
    EXPECT_EQ(RowTexts().size(), 2u);
    EXPECT_EQ(app_->LastPath(), QString());

    // The folder chooser then starts in its default place.
    Main().AddFolderButton()->click();
    EXPECT_EQ(dialogs_.Calls().back().Kind, "folder");
    EXPECT_EQ(dialogs_.Calls().back().Text, QString());
}

TEST_F(ApplicationTest, DropOfFilesAndFolders) {
    Start();
    WriteFile(files_ / "x.pb", "a=1\r\n");
    fs::create_directory(files_ / "src");
    // Never created, to see what becomes of a path that does not exist.
    const QString missing = Q(files_ / "nothing");
    Drop({Q(files_ / "x.pb"), Q(files_ / "src"), missing});
    // The path that does not exist is queued like a folder, with the default extensions, and is
    // not refused.
    ASSERT_EQ(RowTexts(),
              (std::vector<std::u16string>{u"x.pb", u"src/ *.pb; *.pbi", u"nothing/ *.pb; *.pbi"}));
    const std::vector<QueueEntry> entries = Entries();
    EXPECT_EQ(entries[0].File, Q(files_ / "x.pb").toStdU16String());
    // Folder entries end in a slash, although the dropped path had none.
    EXPECT_EQ(entries[1].Folder, (Q(files_ / "src") + u'/').toStdU16String());
    EXPECT_EQ(entries[1].Extensions, u"pb;pbi");
    EXPECT_FALSE(entries[1].Recursive);
    // The last path of the drop counts, whether or not it exists.
    EXPECT_EQ(app_->LastPath(), missing);
    EXPECT_TRUE(fs::exists(files_ / "x.pb")) << "nothing is moved";

    // The folder chooser starts in the folder of the last path.
    Main().AddFolderButton()->click();
    // The last path is files/nothing; cut after its last slash, it leaves files/.
    EXPECT_EQ(dialogs_.Calls().back().Text, Q(files_) + u'/');
}

TEST_F(ApplicationTest, DeleteRemovesTheSelectedRowsOnlyFromTheActiveMainWindow) {
    Start();
    QStringList paths;
    for (const char* name : {"a.pb", "b.pb", "c.pb", "d.pb"}) {
        WriteFile(files_ / name, "a=1\r\n");
        paths.append(Q(files_ / name));
    }
    Drop(paths);
    SelectRows({1, 2});
    Folder().show();
    // The rows are still selected in the main window, so only the active window can make the
    // difference between this key press and the next.
    PressDelete(Folder());
    EXPECT_EQ(RowTexts().size(), 4u) << "the folder window is active";
    PressDelete(Main());
    // Rows 1 and 2 are removed together. Removing row 1 first and then row 2 of the shortened list
    // would have left a.pb and c.pb.
    EXPECT_EQ(RowTexts(), (std::vector<std::u16string>{u"a.pb", u"d.pb"}));
    EXPECT_EQ(Entries().size(), 2u);
}

TEST_F(ApplicationTest, FolderWindowConfirmBuildsTheExtensionList) {
    Start();
    dialogs_.QueueFolder(Q(files_));
    Main().AddFolderButton()->click();
    EXPECT_TRUE(Folder().isVisible());
    // Stays disabled while the folder window is open.
    EXPECT_FALSE(Main().AddFolderButton()->isEnabled());
    EXPECT_EQ(dialogs_.Calls().back().Title, QStringLiteral("Ouvrir un dossier"));
    EXPECT_EQ(Folder().FolderPathBox()->toPlainText(), Q(files_) + u'/');
    EXPECT_EQ(app_->LastPath(), Q(files_) + u'/');
    EXPECT_TRUE(Folder().PbCheck()->isChecked());
    EXPECT_TRUE(Folder().PbiCheck()->isChecked());
    EXPECT_FALSE(Folder().SubfoldersCheck()->isChecked());
    EXPECT_FALSE(Folder().OtherExtField()->isEnabled());

    Folder().OtherExtCheck()->click();
    EXPECT_TRUE(Folder().OtherExtField()->isEnabled());
    // Typed in capitals to show that the list is built in lower case: "PBF" becomes "pbf".
    Folder().OtherExtField()->setText(QStringLiteral("PBF"));
    Folder().SubfoldersCheck()->click();
    Folder().ConfirmButton()->click();
    EXPECT_FALSE(Folder().isVisible());
    EXPECT_TRUE(Main().AddFolderButton()->isEnabled());
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].Folder, (Q(files_) + u'/').toStdU16String());
    EXPECT_EQ(Entries()[0].Extensions, u"pb;pbi;pbf");
    EXPECT_TRUE(Entries()[0].Recursive);
    // The row shows the folder's last part alone; the entry above holds its full path.
    EXPECT_EQ(RowTexts(), (std::vector<std::u16string>{u"files/ *.pb; *.pbi; *.pbf"}));

    // Shown again, the window starts afresh.
    Main().AddFolderButton()->click(); // chooser cancelled
    EXPECT_EQ(Folder().FolderPathBox()->toPlainText(), QString());
    // The last path held the folder after the first choice and is empty after the cancelled one.
    EXPECT_EQ(app_->LastPath(), QString());
    EXPECT_FALSE(Folder().OtherExtCheck()->isChecked());
    EXPECT_EQ(Folder().OtherExtField()->text(), QString());
    EXPECT_FALSE(Folder().SubfoldersCheck()->isChecked());
}

TEST_F(ApplicationTest, FolderWindowAddsNothingWithoutFolderOrExtensions) {
    Start();
    struct Case {
        const char* Name;
        bool ChooseFolder;
        bool KeepPb;
    };
    // In the first case there is a folder but no extension is left. In the second both boxes stay
    // ticked, but no answer is queued, so the chooser counts as cancelled.
    for (const Case& c : {Case{"nothing ticked", true, false}, Case{"no folder", false, true}}) {
        SCOPED_TRACE(c.Name);
        if (c.ChooseFolder)
            dialogs_.QueueFolder(Q(files_));
        Main().AddFolderButton()->click();
        if (!c.KeepPb) {
            // Both boxes are ticked whenever the window is shown, so one click each clears them.
            Folder().PbCheck()->click();
            Folder().PbiCheck()->click();
        }
        Folder().ConfirmButton()->click();
        EXPECT_FALSE(Folder().isVisible());
        EXPECT_TRUE(Main().AddFolderButton()->isEnabled());
        // Confirming closes the window as usual and gives no entry, so the queue stays empty for
        // the second case as well.
        EXPECT_TRUE(Entries().empty());
    }
    // The choose button keeps the box as it was when cancelled.
    dialogs_.QueueFolder(Q(files_ / "one"));
    Main().AddFolderButton()->click();
    Folder().ChooseFolderButton()->click(); // cancelled
    // This chooser starts from the folder in the box, not from the default place.
    EXPECT_EQ(dialogs_.Calls().back().Text, Q(files_ / "one") + u'/');
    EXPECT_EQ(Folder().FolderPathBox()->toPlainText(), Q(files_ / "one") + u'/');
    // Cancelling keeps the box but empties the last path, so the two may differ.
    EXPECT_EQ(app_->LastPath(), QString());
}

TEST_F(ApplicationTest, FolderWindowCloseBoxHidesIt) {
    Start();
    dialogs_.QueueFolder(Q(files_));
    Main().AddFolderButton()->click();
    // Closing must release the Add folder button just as confirming does; otherwise no further
    // folder could be added.
    Folder().close();
    HandleEvents();
    EXPECT_FALSE(Folder().isVisible());
    EXPECT_TRUE(Main().AddFolderButton()->isEnabled());
    EXPECT_TRUE(Entries().empty());
}

TEST_F(ApplicationTest, DuringACountdownDeleteDoesNothingAndConfirmWaitsForTheEnd) {
    Start();
    dialogs_.QueueFolder(Q(files_));
    // Opened before the run, so that its Confirm button can be pressed in the middle of the
    // countdown.
    Main().AddFolderButton()->click();
    StartCountdown();
    EXPECT_TRUE(app_->WorkerRunning());
    EXPECT_FALSE(Main().StartButton()->isVisible());
    for (QWidget* control : std::initializer_list<QWidget*>{
             Main().QueueList(), Main().AddFilesButton(), Main().StartButton(),
             Main().IndentCombo(), Main().BackupCheck()})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();

    // Selecting from code works on a disabled list too, so the key press below has a selected row
    // it could remove.
    SelectRows({0});
    PressDelete(Main());
    EXPECT_EQ(RowTexts().size(), 1u) << "Delete during a run";

    Folder().ConfirmButton()->click();
    // The window closes at once, but the entry is held back, so the queue does not change while
    // the worker is running.
    EXPECT_FALSE(Folder().isVisible());
    EXPECT_EQ(Entries().size(), 1u) << "added once the run has ended";

    Main().CancelButton()->click();
    EXPECT_EQ(app_->Flags().CancelRequested, 1);
    ASSERT_TRUE(WaitFor([&] { return !app_->WorkerRunning(); }, 15000));
    // The held entry may arrive a little after the worker has ended, hence the second wait.
    ASSERT_TRUE(WaitFor([&] { return RowTexts().size() == 2; }, 2000));
    EXPECT_EQ(RowTexts(), (std::vector<std::u16string>{u"problem.pb", u"files/ *.pb; *.pbi"}));
    EXPECT_EQ(ReadFile(files_ / "problem.pb"), ProblemSource) << "cancelled";
    // A cancelled run ends with the same status text as a completed one, so the text does not tell
    // them apart.
    EXPECT_EQ(Main().StatusBox()->toPlainText(), QStringLiteral("Traitement terminé"));
    EXPECT_TRUE(Main().StartButton()->isVisible());
    EXPECT_FALSE(Main().CancelButton()->isVisible());
    EXPECT_TRUE(Main().QueueList()->isEnabled());
    EXPECT_FALSE(app_->QuitReady());

    SelectRows({0});
    PressDelete(Main());
    // Delete works again after the run. The cancelled file had kept its row, and the folder added
    // late now stands alone.
    EXPECT_EQ(RowTexts(), (std::vector<std::u16string>{u"files/ *.pb; *.pbi"}));
}

TEST_F(ApplicationTest, CloseDuringARunEndsOnceTheRunHasEnded) {
    Start();
    StartCountdown();
    // Closing during a run just records the request; it neither hides the window nor cancels the
    // run, so the test presses Cancel itself.
    Main().close();
    HandleEvents();
    EXPECT_EQ(app_->Flags().QuitRequested, 1);
    EXPECT_TRUE(Main().isVisible()) << "the window stays";
    EXPECT_FALSE(app_->QuitReady());
    Main().CancelButton()->click();
    // The loop leaves by itself as soon as the run has ended.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(1); });
    // Run is expected to return because the worker has ended; the timer is there to keep a failure
    // from hanging the test.
    app_->Run();
    EXPECT_FALSE(app_->WorkerRunning());
    EXPECT_TRUE(app_->QuitReady());
    EXPECT_EQ(ReadFile(files_ / "problem.pb"), ProblemSource);
}

TEST_F(ApplicationTest, CloseWithoutARunEndsTheLoop) {
    Start();
    // A timer of zero fires once the event loop is running, so the close happens inside Run and
    // not before it.
    QTimer::singleShot(0, &Main(), &QWidget::close);
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    app_->Run();
    EXPECT_TRUE(app_->QuitReady());
    app_->Finish();
    // No Alinor.ini was supplied, so Finish writes the default values.
    EXPECT_EQ(ReadFile(work_ / "Alinor.ini"), "\xEF\xBB\xBF\r\nTab = \r\nBackup = 1\r\n");
}

TEST_F(ApplicationTest, CommandLineFolderRunsAndQuits) {
    WriteFile(files_ / "a.pb", "If x\r\ny=1\r\nEndIf\r\n");
    // Lies in the chosen folder but has neither of the default extensions, so it must stay as it
    // is.
    WriteFile(files_ / "b.txt", "If x\r\n");
    fs::create_directory(files_ / "sub");
    WriteFile(files_ / "sub" / "c.pb", "If x\r\ny=1\r\nEndIf\r\n");
    // A path on the command line starts the run without a click and sets AutoQuit, which makes the
    // application ready to quit afterwards.
    Start(Q(files_));
    EXPECT_EQ(app_->Flags().AutoQuit, 1);
    ASSERT_TRUE(WaitFor([&] { return app_->QuitReady(); }));
    // The inner line gets a tab and spaces around "=", and the line end after the last EndIf is
    // dropped.
    EXPECT_EQ(ReadFile(files_ / "a.pb"), "If x\r\n\ty = 1\r\nEndIf");
    EXPECT_EQ(ReadFile(files_ / "sub" / "c.pb"), "If x\r\ny=1\r\nEndIf\r\n") << "not recursive";
    EXPECT_EQ(ReadFile(files_ / "b.txt"), "If x\r\n");
    EXPECT_EQ(Main().StatusBox()->toPlainText(), QStringLiteral("Traitement terminé"));
}

// A LineEnd in Alinor.ini chooses the line ends of the run and is saved back.
TEST_F(ApplicationTest, LineEndOfAlinorIniIsUsedAndSavedBack) {
    WriteFile(work_ / "Alinor.ini", "Tab = __\r\nLineEnd = Keep\r\n");
    // Ends its lines with LF alone and has one empty line at the end, so that both a change of
    // line ends and the trimming would show.
    WriteFile(files_ / "a.pb", "If x\ny=1\nEndIf\n\n");
    Start(Q(files_ / "a.pb"));
    ASSERT_TRUE(WaitFor([&] { return app_->QuitReady(); }));
    // Keep preserves the LF ends. One of the two closing line ends is dropped, as the single one
    // was in the test above.
    EXPECT_EQ(ReadFile(files_ / "a.pb"), "If x\n  y = 1\nEndIf\n");
    app_->Finish();
    // Backup was not in the file and is added with its default. LineEnd is written because it was
    // given; the tests that give none save no such line.
    EXPECT_EQ(ReadFile(work_ / "Alinor.ini"),
              "\xEF\xBB\xBF\r\nTab = __\r\nBackup = 1\r\nLineEnd = Keep\r\n");
}

TEST(CommandLineTest, ArgumentsFormOnePath) {
    struct Case {
        QStringList Arguments;
        QString Path;
    };
    // Arguments are joined with one space, which restores an unquoted path that was split. The
    // start folder goes in front once, and only when the joined path is relative: "rel" and
    // "name.pb" give "/start/rel name.pb". Double spaces inside an argument are kept.
    const Case cases[] = {
        {{}, ""},
        {{"/a/b.pb"}, "/a/b.pb"},
        {{"/a/a.pb", "b.pb"}, "/a/a.pb b.pb"},
        {{"rel", "name.pb"}, "/start/rel name.pb"},
        {{"/with  two/x.pb"}, "/with  two/x.pb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandLinePath(c.Arguments, QStringLiteral("/start")), c.Path);
}

TEST(CommandLineTest, FolderPartAndExtensionList) {
    // Keeps everything up to and including the last separator, slash or backslash; a bare name has
    // no folder part.
    EXPECT_EQ(FolderPart(QStringLiteral("/a/b/c.pb")), QStringLiteral("/a/b/"));
    EXPECT_EQ(FolderPart(QStringLiteral("/a/b/")), QStringLiteral("/a/b/"));
    EXPECT_EQ(FolderPart(QStringLiteral("C:\\x\\y.pb")), QStringLiteral("C:\\x\\"));
    EXPECT_EQ(FolderPart(QStringLiteral("name.pb")), QString());
    struct Case {
        bool Pb, Pbi, Other;
        const char* Text;
        const char* List;
    };
    // The text counts only when Other is ticked: "x" is ignored in the second case. Ticked with an
    // empty text, it still adds its separator, giving "pbi;".
    const Case cases[] = {
        {true, true, true, "PBF", "pb;pbi;pbf"}, {true, false, false, "x", "pb"},
        {false, true, false, "", "pbi"},         {false, false, true, "Txt", "txt"},
        {false, false, false, "PBF", ""},        {false, true, true, "", "pbi;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtensionList(c.Pb, c.Pbi, c.Other, QString::fromUtf8(c.Text)),
                  QString::fromUtf8(c.List));
}

TEST(WorkingFolderTest, ProgramFolderWhenWritableElseTheUserConfigFolder) {
    TempFolder folder;
    // A writable program folder is returned as it is, with nothing appended.
    EXPECT_EQ(ChooseWorkingFolder(folder.Path(), folder.Path() / "config"), folder.Path());
    // A folder that does not exist cannot be written to, so the choice falls to the config folder.
    // That one does not exist yet either and is created together with its alinor subfolder.
    const fs::path fallback =
        ChooseWorkingFolder(folder.Path() / "missing", folder.Path() / "config");
    EXPECT_EQ(fallback, folder.Path() / "config" / "alinor");
    EXPECT_TRUE(fs::is_directory(fallback));
}

} // namespace
} // namespace alinor
