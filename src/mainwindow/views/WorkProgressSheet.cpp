#include "mainwindow/views/WorkProgressSheet.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>
#include <utility>

namespace vtl {

WorkProgressSheet::WorkProgressSheet(const QString& title, QWidget* window)
    : QProgressDialog(title, QString(), 0, 0, window) {
    setObjectName("workProgressSheet");
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setMinimumDuration(0);
    setCancelButton(nullptr);
    setAutoReset(false);
    setAutoClose(false);
}

void WorkProgressSheet::offerCancel(const QString& buttonTitle, std::function<void()> cancel) {
    cancel_ = std::move(cancel);
    auto* button = new QPushButton(buttonTitle, this);
    // Return typed into the sheet does not cancel the work: only the button or Escape do.
    button->setAutoDefault(false);
    setCancelButton(button);
    cancelButton_ = button;
    // The dialog would hide itself at once; it goes when the work has ended instead.
    disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
    connect(this, &QProgressDialog::canceled, this, [this] { cancelWork(); });
}

void WorkProgressSheet::cancelWork() {
    if (!cancel_) return;
    if (cancelButton_) cancelButton_->setEnabled(false);
    std::exchange(cancel_, nullptr)();
}

void WorkProgressSheet::reject() {
    cancelWork();
}

void WorkProgressSheet::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (QWidget* window = parentWidget()) QTimer::singleShot(0, window, [window] { window->close(); });
}

} // namespace vtl
