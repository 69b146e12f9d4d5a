/*
 * Shows messages, questions and choosers through Qt's own dialogs. Messages and questions first
 * ask NobodyCanAnswer and, if nobody can, go to standard error without blocking. Boxes and
 * choosers open over parent_, which is null until SetOwner is called.
 */
#include "ui/dialogs.h"

#include <cstdio>

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace alinor {

namespace {

// "alinor: Title : text", the line ends of the text made blanks.
void WriteToStandardError(const QString& title, const QString& text) {
    // simplified() also trims the ends and joins runs of blanks, so one message stays one line.
    const QString line =
        QStringLiteral("alinor: ") + title + QStringLiteral(" : ") + text.simplified() + u'\n';
    std::fputs(line.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

} // namespace

bool NobodyCanAnswer() {
    // This is the platform Qt really loaded, so a fallback from xcb to offscreen is noticed. It
    // needs the application object to exist.
    const QString platform = QGuiApplication::platformName();
    return platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal");
}

QString ChooserFilter(const QString& filterList) {
    const QStringList parts = filterList.split(u'|');
    QStringList filters;
    // Takes label and patterns in pairs; a last label without patterns is dropped.
    // SourceFileFilters becomes "Code PureBasic (*.pb *.pbi);;Tous les fichiers (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            if (pattern == QStringLiteral("*.*"))
                pattern = QStringLiteral("*");
        }
        filters.append(parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return filters.join(QStringLiteral(";;"));
}

void QtDialogs::ShowMessage(const QString& title, const QString& text) {
    if (NobodyCanAnswer()) {
        WriteToStandardError(title, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent_);
    box.exec();
}

bool QtDialogs::AskYesNo(const QString& title, const QString& text) {
    if (NobodyCanAnswer()) {
        WriteToStandardError(title, text);
        WriteToStandardError(title,
                             QStringLiteral("sans écran pour répondre, la réponse est Non."));
        return false;
    }
    std::unique_ptr<QMessageBox> box = QuestionBox(title, text, parent_);
    // Closing the box or pressing Escape counts as No.
    return box->exec() == QMessageBox::Yes;
}

// A given parent would delete the box as well, so the returned pointer must be released before the
// parent goes.
std::unique_ptr<QMessageBox> QuestionBox(const QString& title, const QString& text,
                                         QWidget* parent) {
    return std::make_unique<QMessageBox>(QMessageBox::NoIcon, title, text,
                                         QMessageBox::Yes | QMessageBox::No, parent);
}

QStringList QtDialogs::ChooseFiles(const QString& title, const QString& startPath,
                                   const QString& filterList) {
    return QFileDialog::getOpenFileNames(parent_, title, startPath, ChooserFilter(filterList));
}

QString QtDialogs::ChooseFolder(const QString& title, const QString& startFolder) {
    return QFileDialog::getExistingDirectory(parent_, title, startFolder);
}

} // namespace alinor
