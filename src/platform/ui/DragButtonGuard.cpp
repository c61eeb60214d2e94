#include "platform/ui/DragButtonGuard.h"

#include "platform/ui/X11Session.h"

#include <QApplication>
#include <QDrag>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <cstdlib>
#include <memory>

namespace vtl {

namespace {

// Whether the X server has a pointer button down; a platform without X has no drag to hold.
bool pointerButtonDown() {
    xcb_connection_t* c = applicationX11Connection();
    if (!c) return true;
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, rootWindow(c)), nullptr), &std::free);
    if (!pointer) return true;
    constexpr std::uint16_t anyButton = XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 |
                                        XCB_KEY_BUT_MASK_BUTTON_3 | XCB_KEY_BUT_MASK_BUTTON_4 |
                                        XCB_KEY_BUT_MASK_BUTTON_5;
    return (pointer->mask & anyButton) != 0;
}

class DragButtonGuard final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every event of the application passes here: its kind is looked at first.
        if (event->type() == QEvent::Timer) return isStaleScrollTick(watched);
        if (event->type() != QEvent::Show || watched->isWidgetType()) return false;
        // The toolkit shows the window that carries a drag's picture as every drag starts, before
        // it grabs the pointer and waits for the release.
        if (!watched->inherits("QShapedPixmapWindow") || pointerButtonDown()) return false;
        // Inside the drag's own loop, once it has begun.
        QTimer::singleShot(0, this, [] { QDrag::cancel(); });
        return false;
    }

private:
    // A text entry scrolls its selection along while the button is held outside it, and each tick
    // acts as a move with the button down: one whose release went to a drag of its own ticks on
    // after it, starting a drag each time. Such a tick is let go once no button is down.
    static bool isStaleScrollTick(QObject* watched) {
        if (!watched->inherits("QPlainTextEdit") && !watched->inherits("QTextEdit")) return false;
        return QGuiApplication::mouseButtons() == Qt::NoButton && !pointerButtonDown();
    }
};

} // namespace

void endDragsWithoutAButton() {
    static QPointer<DragButtonGuard> installed;
    if (installed || !qApp) return;
    installed = new DragButtonGuard;
    installed->setParent(qApp);
    qApp->installEventFilter(installed);
}

} // namespace vtl
