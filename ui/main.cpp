#include <unistd.h>

#include <QApplication>
#include <QDir>

#include "config/program_start.h"
#include "config/stop_signals.h"
#include "config/user_folder.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/translations.h"

namespace {

// Without any display the program runs on Qt's offscreen platform. Given a
// path to format, it also falls back to it when the X display cannot be
// opened, which would otherwise end the program at once; without a path
// there would be nothing to do unseen.
void UseOffscreenWithoutDisplay(bool commandLine) {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else if (commandLine)
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
}

QStringList ProgramArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char** argv) {
    if (!alinor::OpenClosedStandardStreams())
        return 0; // as on every other path
    alinor::InstallStopSignals(false);
    alinor::ReturnLargeBlocksWhenFreed();
    const QStringList arguments = ProgramArguments(argc, argv);
    UseOffscreenWithoutDisplay(!arguments.isEmpty());
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Alinor"));
    QApplication::setDesktopFileName(QStringLiteral("alinor"));
    QApplication::setQuitOnLastWindowClosed(false);
    alinor::InstallFrenchQtTranslations(application);

    const QString commandLinePath = alinor::CommandLinePath(arguments, QDir::currentPath());
    const std::filesystem::path folder =
        alinor::ChooseWorkingFolder(QApplication::applicationDirPath().toStdString(),
                                    alinor::UserConfigHome().value_or("/.config"));
    // Every file is named from folder; a failure shows when the first one cannot be written.
    [[maybe_unused]] int changed = ::chdir(folder.c_str());

    alinor::QtDialogs dialogs;
    alinor::Application alinor(folder, dialogs);
    if (alinor.Start(commandLinePath)) {
        alinor.Run();
        alinor.Finish();
    }
    if (int sig = alinor::StopSignal())
        alinor::EndByStopSignal(sig);
    return 0;
}
