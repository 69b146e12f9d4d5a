#pragma once
// What the desktop tests share: one QApplication on the offscreen platform,
// waiting while events are handled, unique temporary folders and recording
// dialogs.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QStringList>

#include "ui/dialogs.h"

namespace alinor::testing {

namespace fs = std::filesystem;

// Created on first use, on the offscreen platform unless another is asked for;
// destroyed when the test program ends.
QApplication& TestApplication();

// Handles events until done() holds or timeoutMs have passed; returns done().
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Handles the events that are due now.
inline void HandleEvents() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// A fresh folder named after the running test, removed at the end.
class TempFolder {
public:
    TempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() / ("alinor-ui-" + std::to_string(::getpid()) + "-" +
                                             info->test_suite_name() + "-" + info->name());
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& Path() const { return path_; }
    QString QPath() const { return QString::fromStdString(path_.string()); }

private:
    fs::path path_;
};

// Answers every box and chooser from its queue of answers, recording each call.
class FakeDialogs : public Dialogs {
public:
    struct Call {
        std::string Kind; // "message", "question", "files", "folder"
        QString Title;
        QString Text; // message text, or the start path of a chooser
        QString Filters;
    };

    void SetOwner(QWidget* owner) override { owner_ = owner; }
    void ShowMessage(const QString& title, const QString& text) override {
        calls_.push_back({"message", title, text, {}});
    }
    bool AskYesNo(const QString& title, const QString& text) override {
        calls_.push_back({"question", title, text, {}});
        return answer_;
    }
    QStringList ChooseFiles(const QString& title, const QString& startPath,
                            const QString& filterList) override {
        calls_.push_back({"files", title, startPath, filterList});
        QStringList files = files_.empty() ? QStringList() : files_.front();
        if (!files_.empty())
            files_.erase(files_.begin());
        return files;
    }
    QString ChooseFolder(const QString& title, const QString& startFolder) override {
        calls_.push_back({"folder", title, startFolder, {}});
        QString folder = folders_.empty() ? QString() : folders_.front();
        if (!folders_.empty())
            folders_.erase(folders_.begin());
        return folder;
    }

    // The next answers; a chooser without one is cancelled.
    void AnswerYes(bool yes) { answer_ = yes; }
    void QueueFiles(const QStringList& files) { files_.push_back(files); }
    void QueueFolder(const QString& folder) { folders_.push_back(folder); }

    const std::vector<Call>& Calls() const { return calls_; }
    QWidget* Owner() const { return owner_; }

private:
    std::vector<Call> calls_;
    std::vector<QStringList> files_;
    std::vector<QString> folders_;
    bool answer_ = true;
    QWidget* owner_ = nullptr;
};

} // namespace alinor::testing
