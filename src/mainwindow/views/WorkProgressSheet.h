#pragma once
// The sheet over a window while work runs beside the main thread. Escape does nothing; the window
// manager's close of the sheet is the window's own close, which asks whether to stop the work.
// Owned by the window it sits on (its Qt parent), which lets it go when the work has ended.

#include <QProgressDialog>

class QCloseEvent;

namespace vtl {

class WorkProgressSheet final : public QProgressDialog {
public:
    WorkProgressSheet(const QString& title, QWidget* window);

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
};

} // namespace vtl
