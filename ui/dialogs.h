#pragma once
// Message boxes and the file and folder choosers, behind an interface that
// tests replace.

#include <memory>

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace alinor {

// Label and patterns alternate, separated by "|"; patterns by ";".
inline constexpr char16_t SourceFileFilters[] = u"Code PureBasic|*.pb;*.pbi|Tous les fichiers|*.*";

// The filters of a "|"-separated list in Qt's form: "Label (*.a *.b);;...".
// "*.*" becomes "*", so that files without a dot are listed as well.
QString ChooserFilter(const QString& filterList);

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The window that the boxes and choosers are shown over from now on.
    virtual void SetOwner(QWidget* owner) = 0;

    // A message box with an OK button.
    virtual void ShowMessage(const QString& title, const QString& text) = 0;
    // A message box with the buttons Yes and No; true for Yes.
    virtual bool AskYesNo(const QString& title, const QString& text) = 0;
    // Existing files, several at once, starting on startPath; empty when cancelled.
    virtual QStringList ChooseFiles(const QString& title, const QString& startPath,
                                    const QString& filterList) = 0;
    // A folder, starting in startFolder; "" when cancelled.
    virtual QString ChooseFolder(const QString& title, const QString& startFolder) = 0;
};

// Whether the platform shows nothing to a person (Qt's offscreen and minimal
// platforms, which the program takes when no display can be reached).
bool NobodyCanAnswer();

// Without a display a box would wait for ever: QtDialogs then writes it to
// standard error instead, and a question takes the answer No.
// The "Mise à jour" question's box, with its Yes and No buttons.
std::unique_ptr<QMessageBox> QuestionBox(const QString& title, const QString& text,
                                         QWidget* parent = nullptr);

class QtDialogs : public Dialogs {
public:
    void SetOwner(QWidget* owner) override { parent_ = owner; }

    void ShowMessage(const QString& title, const QString& text) override;
    bool AskYesNo(const QString& title, const QString& text) override;
    QStringList ChooseFiles(const QString& title, const QString& startPath,
                            const QString& filterList) override;
    QString ChooseFolder(const QString& title, const QString& startFolder) override;

private:
    QWidget* parent_ = nullptr;
};

} // namespace alinor
