#pragma once
// The secondary window in which a folder entry is composed.

#include <QWidget>

#include "ui/controls.h"

class QLineEdit;

namespace alinor {

struct Pictures;

class FolderWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 258;
    static constexpr int ClientHeight = 220;

    // Created hidden, centred on owner, which it stays above.
    FolderWindow(const Pictures& pictures, const QFont& controlFont, const QFont& bannerFont,
                 QWidget& owner);

    ReadOnlyTextBox* FolderPathBox() const { return folderPathBox_; }
    ImageButton* ChooseFolderButton() const { return chooseFolderButton_; }
    WrappingCheckBox* SubfoldersCheck() const { return subfoldersCheck_; }
    WrappingCheckBox* PbCheck() const { return pbCheck_; }
    WrappingCheckBox* PbiCheck() const { return pbiCheck_; }
    WrappingCheckBox* OtherExtCheck() const { return otherExtCheck_; }
    QLineEdit* OtherExtField() const { return otherExtField_; }
    QPushButton* ConfirmButton() const { return confirmButton_; }

signals:
    // The close box; hiding is left to the receiver.
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CentreOn(const QWidget& owner);

    ReadOnlyTextBox* folderPathBox_ = nullptr;
    ImageButton* chooseFolderButton_ = nullptr;
    WrappingCheckBox* subfoldersCheck_ = nullptr;
    WrappingCheckBox* pbCheck_ = nullptr;
    WrappingCheckBox* pbiCheck_ = nullptr;
    WrappingCheckBox* otherExtCheck_ = nullptr;
    QLineEdit* otherExtField_ = nullptr;
    QPushButton* confirmButton_ = nullptr;
};

} // namespace alinor
