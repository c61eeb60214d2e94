#include "platform/ui/ModalSheetFocus.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace vtl {

namespace {

class ModalSheetActivator final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every event of the application passes here: its kind is looked at first.
        if (event->type() != QEvent::WindowActivate || !watched->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow()) return false;
        if (QWidget* modal = modalOver(window)) {
            // After the activation has been dealt with: asked inside it, the window manager may
            // still finish the one under way.
            QTimer::singleShot(0, modal, [sheet = QPointer<QWidget>(modal)] {
                if (!sheet || !sheet->isVisible()) return;
                sheet->raise();
                sheet->activateWindow();
            });
        }
        return false;
    }
};

} // namespace

QWidget* modalOver(QWidget* window) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == window || !modal->isVisible()) return nullptr;
    if (modal->windowModality() == Qt::ApplicationModal) return modal;
    for (QWidget* over = modal->parentWidget(); over; over = over->parentWidget())
        if (over->window() == window) return modal;
    return nullptr;
}

void keepModalSheetsActive() {
    static QPointer<ModalSheetActivator> installed;
    if (installed || !qApp) return;
    installed = new ModalSheetActivator;
    installed->setParent(qApp);
    qApp->installEventFilter(installed);
}

} // namespace vtl
