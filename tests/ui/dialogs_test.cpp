#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include "ui/dialogs.h"
#include "ui/texts.h"
#include "ui_test_support.h"

namespace alinor {
namespace {

TEST(ChooserFilterTest, TurnsTheListIntoQtFilters) {
    EXPECT_EQ(ChooserFilter(QString::fromUtf16(SourceFileFilters)),
              QStringLiteral("Code PureBasic (*.pb *.pbi);;Tous les fichiers (*)"));
    EXPECT_EQ(ChooserFilter(QStringLiteral("Texte|*.txt")), QStringLiteral("Texte (*.txt)"));
    EXPECT_EQ(ChooserFilter(QString()), QString());
}

// The tests' offscreen platform shows nothing to anybody, as when the program
// finds no display: no box is shown (one that was would be closed here, so a
// failure cannot hang), the text goes to standard error, a question gets No.
TEST(QtDialogsTest, WithoutADisplayNoBoxWaitsForAnAnswer) {
    testing::TestApplication();
    ASSERT_TRUE(NobodyCanAnswer());
    int boxesShown = 0;
    QTimer guard;
    guard.setInterval(20);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++boxesShown;
            box->done(QMessageBox::No);
        }
    });
    guard.start();
    QtDialogs dialogs;
    ::testing::internal::CaptureStderr();
    const bool yes =
        dialogs.AskYesNo(QString::fromUtf16(UpdateQuestionTitle.data(), UpdateQuestionTitle.size()),
                         QString::fromUtf16(UpdateQuestionText.data(), UpdateQuestionText.size()));
    dialogs.ShowMessage(QStringLiteral("Erreur"),
                        QStringLiteral("Chargement du fichier 'Alinor - Keywords.txt' impossible"));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(yes);
    EXPECT_EQ(boxesShown, 0);
    EXPECT_EQ(err, "alinor: Mise à jour : Une mise à jour des fichiers de paramètres est "
                   "disponible. Souhaitez-vous mettre à jour ces fichiers ? Les fichiers actuels "
                   "seront remplacés par les nouveaux.\n"
                   "alinor: Mise à jour : sans écran pour répondre, la réponse est Non.\n"
                   "alinor: Erreur : Chargement du fichier 'Alinor - Keywords.txt' impossible\n");
}

} // namespace
} // namespace alinor
