#include "platform/ui/ActiveWindowAfterPopups.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace vtl {

namespace {

// The top-level widget whose window the window system focused, if any.
QWidget* focusedTopLevel() {
    QWindow* focus = QGuiApplication::focusWindow();
    for (QWindow* window = focus; window; window = window->parent())
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->windowHandle() == window) return widget;
    return nullptr;
}

class PopupFocusFollower final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Hide || !watched->isWidgetType()) return false;
        if (static_cast<QWidget*>(watched)->windowType() != Qt::Popup) return false;
        // Qt closes its popup mode before the hide is told; a popup opened from this one's close
        // (a submenu's parent menu still open) keeps the mode, and the check waits for its end.
        QTimer::singleShot(0, this, [] {
            if (QApplication::activePopupWidget()) return;
            QWidget* focused = focusedTopLevel();
            if (!focused || focused == QApplication::activeWindow() || !focused->isVisible()) return;
            QApplication::setActiveWindow(focused);
        });
        return false;
    }
};

} // namespace

void followFocusAfterPopups() {
    static QPointer<PopupFocusFollower> installed;
    if (installed || !qApp) return;
    installed = new PopupFocusFollower;
    installed->setParent(qApp);
    qApp->installEventFilter(installed);
}

} // namespace vtl
