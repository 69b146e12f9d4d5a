#pragma once
// The program's main thread from start-up to shutdown: the order of start-up,
// the command line, the handling of every event of both windows, and the end.

#include <filesystem>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "config/settings.h"
#include "queue/batch_worker.h"
#include "queue/clock.h"
#include "queue/file_job.h"
#include "queue/processing_queue.h"
#include "queue/run_flags.h"
#include "ui/pictures.h"

namespace alinor {

class Dialogs;
class FolderWindow;
class MainWindow;
class QtWindowOperations;

// The folder the program works in: its own folder when that is writable,
// else configHome/alinor, created when missing.
std::filesystem::path ChooseWorkingFolder(const std::filesystem::path& programFolder,
                                          const std::filesystem::path& configHome);
// The arguments joined by single blanks; a relative result is taken from startFolder.
QString CommandLinePath(const QStringList& arguments, const QString& startFolder);
// The text up to and including the last "\" or "/"; "" without either.
QString FolderPart(const QString& path);
// The extension list of a folder entry, from the three boxes of the folder window.
QString ExtensionList(bool pb, bool pbi, bool other, const QString& otherText);

class Application : public QObject {
    Q_OBJECT
public:
    Application(std::filesystem::path workingFolder, Dialogs& dialogs);
    ~Application() override;

    // Start-up from the version check to the command line. False when the
    // syntax tables could not be loaded: nothing is shown then.
    bool Start(const QString& commandLinePath);
    // Handles events until quitting was asked for and no run is under way.
    void Run();
    // Saves the settings.
    void Finish();

    // The end test of the event loop.
    bool QuitReady() const;

    MainWindow* Window() const { return mainWindow_.get(); }
    FolderWindow* FolderWin() const { return folderWindow_; }
    RunFlags& Flags() { return flags_; }
    const ProcessingQueue& Queue() const { return *queue_; }
    const Settings& UserSettings() const { return settings_; }
    const QString& LastPath() const { return lastPath_; }
    bool WorkerRunning() const { return worker_ && worker_->WorkerRunning(); }

private:
    void BuildWindows();
    void CreateQueueAndWorker();
    void ConnectMainWindow();
    void ConnectFolderWindow();
    void ShowSettings(int indentIndex, bool backupTicked);
    void TakeCommandLine(const QString& path);
    void LetRunEnd();
    void AddEntry(const QString& file, const QString& folder, const QString& extensions,
                  bool recursive);
    QString ChooseFolderPath();

    // Events of the main window.
    void CloseMainWindow();
    void AddFiles();
    void AddFolder();
    void RemoveSelected();
    void AddDropped(const QStringList& paths);
    // Events of the folder window.
    void CloseFolderWindow();
    void ChooseFolder();
    void ConfirmFolder();
    // Every 50 ms.
    void Tick();

    std::filesystem::path folder_;
    Dialogs& dialogs_;
    RunFlags flags_;
    Settings settings_;
    std::unique_ptr<SyntaxIndex> syntax_;
    Pictures pictures_;
    std::unique_ptr<MainWindow> mainWindow_;
    FolderWindow* folderWindow_ = nullptr; // owned by the main window
    std::unique_ptr<QtWindowOperations> windowOperations_;
    SystemClock clock_;
    std::unique_ptr<ProgressReporter> reporter_;
    std::unique_ptr<FileJobContext> jobContext_;
    std::unique_ptr<ProcessingQueue> queue_;
    std::unique_ptr<BatchWorker> worker_;
    QTimer endTimer_;
    QString lastPath_;
    std::vector<QueueEntry> pendingEntries_; // confirmed during a run
};

} // namespace alinor
