#include "mainwindow/views/WorkProgressSheet.h"

#include <QCloseEvent>
#include <QTimer>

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

void WorkProgressSheet::reject() {}

void WorkProgressSheet::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (QWidget* window = parentWidget()) QTimer::singleShot(0, window, [window] { window->close(); });
}

} // namespace vtl
