#pragma once
// The sheet over a window while work runs beside the main thread. Escape does nothing unless the
// sheet offers a Cancel; the window manager's close of the sheet is the window's own close, which
// asks whether to stop the work. Owned by the window it sits on (its Qt parent), which lets it go
// when the work has ended.

#include <QProgressDialog>
#include <functional>

class QCloseEvent;
class QPushButton;

namespace vtl {

class WorkProgressSheet final : public QProgressDialog {
public:
    WorkProgressSheet(const QString& title, QWidget* window);

    // A Cancel button (Escape presses it too) that calls `cancel` once; the sheet stays, the button
    // no longer pressable, until the work has ended and the window lets it go.
    void offerCancel(const QString& buttonTitle, std::function<void()> cancel);

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void cancelWork();

    QPushButton* cancelButton_ = nullptr;
    std::function<void()> cancel_;
};

} // namespace vtl
