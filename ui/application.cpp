/*
 * Builds the program's windows, queue and worker and connects them, then runs the event loop until
 * quitting was asked for and no run is under way. Window events either change the settings, add
 * queue entries or set a flag in flags_, which the worker is given as well. A timer calls Tick,
 * which turns stop signals into a quit request, adds the folders confirmed during a run and ends
 * the loop. lastPath_ is shared by the choosers, drops and the command line, and gives the next
 * chooser its starting place.
 */
#include "ui/application.h"

#include <cstdlib>
#include <system_error>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QShortcut>
#include <unistd.h>

#include "config/stop_signals.h"
#include "config/syntax_tables.h"
#include "config/text_codec.h"
#include "config/user_settings.h"
#include "config/version_check.h"
#include "ui/dialogs.h"
#include "ui/folder_window.h"
#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/qt_window_operations.h"
#include "ui/texts.h"

namespace alinor {

namespace {

namespace fs = std::filesystem;

// Also the longest pause between two looks at the worker in LetRunEnd, which sleeps until an event
// comes.
constexpr int EndTestIntervalMs = 50;
constexpr char16_t DefaultExtensions[] = u"pb;pbi";

// Copies the text by its length, so the view needs no terminating zero.
QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string ToU16(const QString& text) {
    return text.toStdU16String();
}

bool IsWritableFolder(const fs::path& folder) {
    std::error_code error;
    // Creating files in a folder takes both write and search permission. The error_code form makes
    // a missing folder give false and not an exception.
    return fs::is_directory(folder, error) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

QString WithTrailingSlash(QString folder) {
    // An empty text stays empty, because ChooseFolderPath takes it as a cancelled choice;
    // "/home/a" becomes "/home/a/".
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace

fs::path ChooseWorkingFolder(const fs::path& programFolder, const fs::path& configHome) {
    if (IsWritableFolder(programFolder))
        return programFolder;
    fs::path folder = configHome / "alinor";
    std::error_code error;
    fs::create_directories(folder, error);
    return folder;
}

QString CommandLinePath(const QStringList& arguments, const QString& startFolder) {
    // Puts a path with blanks together again when it came as several arguments: "/home/my" and
    // "file.pb" give "/home/my file.pb". No arguments give an empty path, which starts no run.
    QString path = arguments.join(u' ');
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return QDir(startFolder).filePath(path);
}

QString FolderPart(const QString& path) {
    // lastIndexOf gives -1 for a missing separator, so the larger value is the last one present.
    // In "/home/a.pb" it is 5, and left(6) gives "/home/".
    const qsizetype last = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return last < 0 ? QString() : path.left(last + 1);
}

// The typed text is added as it stands apart from lower case, so it may hold several extensions:
// pb ticked and "TXT;Inc" typed give "pb;txt;inc".
QString ExtensionList(bool pb, bool pbi, bool other, const QString& otherText) {
    QStringList list;
    if (pb)
        list.append(QStringLiteral("pb"));
    if (pbi)
        list.append(QStringLiteral("pbi"));
    if (other)
        list.append(otherText.toLower());
    return list.join(u';');
}

Application::Application(fs::path workingFolder, Dialogs& dialogs)
    : folder_(std::move(workingFolder)), dialogs_(dialogs) {
    endTimer_.setInterval(EndTestIntervalMs);
    connect(&endTimer_, &QTimer::timeout, this, &Application::Tick);
}

Application::~Application() {
    // The worker uses the queue, the job context and the windows, so its run has to be over before
    // these members are destroyed.
    LetRunEnd();
}

bool Application::Start(const QString& commandLinePath) {
    CheckConfigVersion(folder_, [this] {
        return dialogs_.AskYesNo(ToQString(UpdateQuestionTitle), ToQString(UpdateQuestionText));
    });
    SyntaxTables tables;
    if (std::optional<SyntaxTablesError> failure = LoadSyntaxTables(folder_, tables)) {
        // worker_ is still null on this way out, which WorkerRunning allows for, so the destructor
        // returns without waiting.
        dialogs_.ShowMessage(ToQString(ErrorTitle), ToQString(SyntaxTablesErrorText(*failure)));
        return false;
    }
    // Must exist before CreateQueueAndWorker, which puts *syntax_ into the job context.
    syntax_ = std::make_unique<SyntaxIndex>(std::move(tables));
    pictures_ = DecodePictures();
    BuildWindows();

    CreateQueueAndWorker();

    // The settings have to be loaded before TakeCommandLine, which can start a run at once.
    const SettingsChoice choice = LoadSettings(folder_ / SettingsFileName, settings_);
    ShowSettings(choice.IndentIndex, choice.BackupTicked);
    TakeCommandLine(commandLinePath);
    endTimer_.start();
    return true;
}

void Application::Run() {
    // quit() has no effect before exec() has begun, so a request that is already fulfilled must
    // keep the loop from starting.
    if (!QuitReady())
        QCoreApplication::exec();
    LetRunEnd();
    endTimer_.stop();
}

// A loop left from outside still lets the run end: the worker's window
// calls are carried out by the events handled here.
void Application::LetRunEnd() {
    if (!WorkerRunning())
        return;
    flags_.QuitRequested = 1;
    // The timer may not be running here. Its ticks wake WaitForMoreEvents, so WorkerRunning is
    // tested again even when no other event arrives.
    endTimer_.start();
    while (WorkerRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void Application::Finish() {
    SaveSettings(folder_ / SettingsFileName, settings_);
}

bool Application::QuitReady() const {
    return flags_.QuitRequested && !WorkerRunning();
}

void Application::BuildWindows() {
    const QFont controlFont = ControlFont();
    const QFont bannerFont = BannerFont();
    mainWindow_ = std::make_unique<MainWindow>(pictures_, controlFont, bannerFont);
    // Done before the folder window is built, since that one is centred on the main window from
    // the start.
    mainWindow_->CentreOnScreen();
    mainWindow_->show();
    folderWindow_ = new FolderWindow(pictures_, controlFont, bannerFont, *mainWindow_);
    dialogs_.SetOwner(mainWindow_.get());
    ConnectMainWindow();
    ConnectFolderWindow();
}

void Application::CreateQueueAndWorker() {
    // Each object is built from the ones before it, ending with the worker. The members are
    // declared in the same order, so destruction begins with the worker.
    windowOperations_ = std::make_unique<QtWindowOperations>(*mainWindow_);
    reporter_ = std::make_unique<ProgressReporter>(*windowOperations_, clock_);
    jobContext_.reset(new FileJobContext{
        *syntax_, settings_, flags_, *windowOperations_, clock_, *reporter_, {}});
    queue_ = std::make_unique<ProcessingQueue>(*windowOperations_);
    worker_ = std::make_unique<BatchWorker>(
        *queue_, *windowOperations_, flags_,
        [this](const fs::path& file) { return FormatFile(file, *jobContext_); },
        [this] { return jobContext_->Message; });
}

void Application::ConnectMainWindow() {
    MainWindow& window = *mainWindow_;
    connect(&window, &MainWindow::closeRequested, this, &Application::CloseMainWindow);
    connect(window.AddFilesButton(), &QPushButton::clicked, this, &Application::AddFiles);
    connect(window.AddFolderButton(), &QPushButton::clicked, this, &Application::AddFolder);
    connect(window.StartButton(), &QPushButton::clicked, this,
            [this] { worker_->StartProcessing(); });
    connect(window.CancelButton(), &QPushButton::clicked, this,
            [this] { flags_.CancelRequested = 1; });
    // clicked comes only from a click, not from setChecked, so ShowSettings can fill the box
    // without writing to settings_. The same holds for activated of the combo box below.
    connect(window.BackupCheck(), &QCheckBox::clicked, this,
            [this](bool ticked) { settings_.Backup = ticked ? 1 : 0; });
    connect(window.IndentCombo(), &QComboBox::activated, this,
            [this](int index) { settings_.IndentUnit = IndentUnitForIndex(index); });
    connect(window.RemoveShortcut(), &QShortcut::activated, this, &Application::RemoveSelected);
    connect(window.QueueList(), &FileDropList::filesDropped, this, &Application::AddDropped);
}

void Application::ConnectFolderWindow() {
    FolderWindow& window = *folderWindow_;
    connect(&window, &FolderWindow::closeRequested, this, &Application::CloseFolderWindow);
    connect(window.ChooseFolderButton(), &QPushButton::clicked, this, &Application::ChooseFolder);
    // toggled also follows setChecked, unlike clicked, but it is sent only when the state really
    // changes. AddFolder therefore disables the field itself.
    connect(window.OtherExtCheck(), &QCheckBox::toggled, window.OtherExtField(),
            &QWidget::setEnabled);
    connect(window.ConfirmButton(), &QPushButton::clicked, this, &Application::ConfirmFolder);
}

void Application::ShowSettings(int indentIndex, bool backupTicked) {
    mainWindow_->IndentCombo()->setCurrentIndex(indentIndex);
    mainWindow_->BackupCheck()->setChecked(backupTicked);
}

void Application::TakeCommandLine(const QString& path) {
    lastPath_ = path;
    if (lastPath_.isEmpty())
        return;
    if (QFileInfo(lastPath_).isDir())
        AddEntry({}, lastPath_, ToQString(DefaultExtensions), false);
    else
        AddEntry(lastPath_, {}, {}, false);
    // Set before the run starts, so the flag is already in place when the worker begins.
    flags_.AutoQuit = 1;
    worker_->StartProcessing();
}

void Application::AddEntry(const QString& file, const QString& folder, const QString& extensions,
                           bool recursive) {
    queue_->AddQueueEntry(ToU16(file), ToU16(folder), ToU16(extensions), recursive);
}

void Application::CloseMainWindow() {
    flags_.QuitRequested = 1;
    // Quits at once when idle. During a run the request stays set, and a later tick quits when the
    // worker has ended.
    Tick();
}

void Application::AddFiles() {
    const QStringList chosen = dialogs_.ChooseFiles(QStringLiteral("Ajouter un fichier"), lastPath_,
                                                    ToQString(SourceFileFilters));
    for (const QString& path : chosen) {
        lastPath_ = path;
        if (lastPath_.isEmpty())
            break;
        AddEntry(lastPath_, {}, {}, false);
    }
    // The next chooser then starts without a path, unless a drop or a chosen folder sets one
    // first.
    lastPath_.clear();
}

// The chooser is shown over the folder window, which is active again after it.
QString Application::ChooseFolderPath() {
    dialogs_.SetOwner(folderWindow_);
    // The start folder is worked out from the old lastPath_ before the result replaces it. A
    // cancelled chooser leaves lastPath_ empty and the path box unchanged.
    lastPath_ = WithTrailingSlash(
        dialogs_.ChooseFolder(QStringLiteral("Ouvrir un dossier"), FolderPart(lastPath_)));
    dialogs_.SetOwner(mainWindow_.get());
    folderWindow_->raise();
    folderWindow_->activateWindow();
    if (!lastPath_.isEmpty())
        folderWindow_->FolderPathBox()->setPlainText(lastPath_);
    return lastPath_;
}

void Application::AddFolder() {
    // Stays disabled until CloseFolderWindow, so the window cannot be reset while it is being
    // filled in.
    mainWindow_->AddFolderButton()->setEnabled(false);
    FolderWindow& window = *folderWindow_;
    window.FolderPathBox()->setPlainText({});
    window.SubfoldersCheck()->setChecked(false);
    window.PbCheck()->setChecked(true);
    window.PbiCheck()->setChecked(true);
    window.OtherExtCheck()->setChecked(false);
    window.OtherExtField()->clear();
    window.OtherExtField()->setEnabled(false);
    // Shown before the chooser opens, because the chooser takes this window as its owner.
    window.show();
    window.raise();
    window.activateWindow();
    ChooseFolderPath();
}

void Application::RemoveSelected() {
    if (!WorkerRunning())
        queue_->RemoveSelectedEntries();
}

void Application::AddDropped(const QStringList& paths) {
    for (const QString& path : paths) {
        lastPath_ = path;
        const QFileInfo info(path);
        // A path that does not exist is queued as a folder, with the default extensions.
        if (!info.exists() || info.isDir())
            AddEntry({}, path, ToQString(DefaultExtensions), false);
        else
            AddEntry(path, {}, {}, false);
    }
}

void Application::CloseFolderWindow() {
    // The window is only hidden, so ConfirmFolder can still read its controls afterwards;
    // AddFolder resets them at the next opening.
    folderWindow_->hide();
    mainWindow_->AddFolderButton()->setEnabled(true);
}

void Application::ChooseFolder() {
    ChooseFolderPath();
}

void Application::ConfirmFolder() {
    CloseFolderWindow();
    const FolderWindow& window = *folderWindow_;
    QueueEntry entry;
    entry.Folder = ToU16(window.FolderPathBox()->toPlainText());
    entry.Extensions =
        ToU16(ExtensionList(window.PbCheck()->isChecked(), window.PbiCheck()->isChecked(),
                            window.OtherExtCheck()->isChecked(), window.OtherExtField()->text()));
    entry.Recursive = window.SubfoldersCheck()->isChecked();
    // The queue is left alone during a run. The entry waits in pendingEntries_, and the first tick
    // after the run adds it in the order of confirmation.
    if (WorkerRunning())
        pendingEntries_.push_back(std::move(entry));
    else
        queue_->AddQueueEntry(entry.File, entry.Folder, entry.Extensions, entry.Recursive);
}

void Application::Tick() {
    // A stop signal ends the program as closing the window does.
    if (StopSignal() != 0)
        flags_.QuitRequested = 1;
    if (!WorkerRunning()) {
        for (const QueueEntry& entry : pendingEntries_)
            queue_->AddQueueEntry(entry.File, entry.Folder, entry.Extensions, entry.Recursive);
        pendingEntries_.clear();
    }
    if (QuitReady())
        QCoreApplication::quit();
}

} // namespace alinor
