/*
 * Checks that Qt's own dialog texts appear in French once the translations are installed. The
 * question box is read without being shown, while the file choosers block their caller, so
 * WhileOpen inspects and closes them from a timer.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "ui/dialogs.h"
#include "ui/translations.h"
#include "ui_test_support.h"

namespace alinor {
namespace {

using testing::TestApplication;

// Button texts mark their shortcut with &, so "&Oui" becomes "Oui".
QString WithoutMnemonic(QString text) {
    return text.remove(u'&');
}

// Calls look at the first modal window once it is shown, while open runs.
template <typename Dialog>
void WhileOpen(const std::function<void(Dialog&)>& look, const std::function<void()>& open) {
    // open blocks in the dialog's own event loop, where the timer keeps firing, so it must be
    // started first. Polling stops before look, which therefore runs once; look must close the
    // dialog or open does not return.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            poll.stop();
            look(*dialog);
        }
    });
    poll.start();
    open();
}

class FrenchDialogsTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(InstallFrenchQtTranslations(TestApplication())); }
};

TEST_F(FrenchDialogsTest, TheUpdateQuestionAnswersOuiOrNon) {
    std::unique_ptr<QMessageBox> box =
        QuestionBox(QStringLiteral("Mise à jour"), QStringLiteral("?"));
    EXPECT_EQ(WithoutMnemonic(box->button(QMessageBox::Yes)->text()), QStringLiteral("Oui"));
    EXPECT_EQ(WithoutMnemonic(box->button(QMessageBox::No)->text()), QStringLiteral("Non"));
}

TEST_F(FrenchDialogsTest, TheChoosersSpeakFrench) {
    QtDialogs dialogs;
    QStringList texts;
    // Collects the label and button texts, then rejects the chooser to let the blocked call
    // return.
    auto look = [&](QFileDialog& chooser) {
        for (const QLabel* label : chooser.findChildren<QLabel*>())
            texts.append(WithoutMnemonic(label->text()));
        for (const QAbstractButton* button :
             chooser.findChildren<QDialogButtonBox*>().value(0)->buttons())
            texts.append(WithoutMnemonic(button->text()));
        chooser.reject();
    };
    WhileOpen<QFileDialog>(look, [&] {
        dialogs.ChooseFiles(QStringLiteral("Ajouter un fichier"), {},
                            QString::fromUtf16(SourceFileFilters));
    });
    EXPECT_TRUE(texts.contains(QStringLiteral("Annuler"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Ouvrir"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Nom de fichier :")))
        << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Voir dans :"))) << texts.join(u'|').toStdString();
    // Without this, "Annuler" from the file chooser would satisfy the check on the folder chooser.
    texts.clear();
    WhileOpen<QFileDialog>(look,
                           [&] { dialogs.ChooseFolder(QStringLiteral("Ouvrir un dossier"), {}); });
    EXPECT_TRUE(texts.contains(QStringLiteral("Annuler"))) << texts.join(u'|').toStdString();
}

} // namespace
} // namespace alinor
