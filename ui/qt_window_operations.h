#pragma once
// The window operations over the main window's controls. Calls from another
// thread wait until the GUI thread has carried them out.

#include "queue/window_operations.h"

class QWidget;

namespace alinor {

class MainWindow;

class QtWindowOperations : public WindowOperations {
public:
    explicit QtWindowOperations(MainWindow& window) : window_(&window) {}

    void SetStatusText(const std::u16string& text) override;
    void ShowCancelButton(bool show) override;
    void SetControlEnabled(LockedControl control, bool enabled) override;
    void AppendRow(const std::u16string& text, RowIcon icon) override;
    void RemoveRow(int index) override;
    int RowCount() const override;
    bool IsRowSelected(int index) const override;

private:
    template <typename Function> void OnGuiThread(Function function) const;
    QWidget* ControlOf(LockedControl control) const;

    MainWindow* window_;
};

} // namespace alinor
