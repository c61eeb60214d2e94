#include "platform/ui/ModalSheetFocus.h"

#include "platform/ui/X11Session.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <memory>

namespace vtl {

namespace {

template <typename Reply> using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

// Whether the window manager says no window is active. A manager that keeps no such word says
// nothing either way.
bool desktopHasNoActiveWindow(xcb_connection_t* c, xcb_atom_t atom) {
    XReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, rootWindow(c), atom, XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        &std::free);
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32) return false;
    if (xcb_get_property_value_length(reply.get()) < int(sizeof(xcb_window_t))) return true;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get())) == XCB_NONE;
}

// Whether the X server gives the keys to a shown window of ours (the countdown's, say). The toolkit's
// own word lags: it waits a moment after a window loses the keys before it believes it.
bool keysInShownWindowOfOurs(xcb_connection_t* c) {
    XReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr),
                                              &std::free);
    if (!focus) return true;
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->handle() && window->isVisible() && xcb_window_t(window->winId()) == focus->focus)
            return true;
    return false;
}

// The modal window of ours that shows, not minimized with the window it blocks.
QWidget* shownModal() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return nullptr;
    for (QWidget* w = modal; w; w = w->parentWidget())
        if (w->isWindow() && w->isMinimized()) return nullptr;
    return modal;
}

void bringForward(QWidget* sheet) {
    sheet->raise();
    sheet->activateWindow();
}

class ModalSheetActivator final : public QObject, public QAbstractNativeEventFilter {
public:
    ModalSheetActivator() {
        connection_ = applicationX11Connection();
        if (!connection_) return;
        activeAtom_ = internedAtom(connection_, "_NET_ACTIVE_WINDOW");
        // The window manager's word on the active window is a property of the root window; ours is
        // not the only mask on it, so the toolkit's stays.
        const xcb_window_t root = rootWindow(connection_);
        XReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, root),
                                            nullptr),
            &std::free);
        if (!attributes || activeAtom_ == XCB_ATOM_NONE) return;
        const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        qApp->installNativeEventFilter(this);
    }

    ~ModalSheetActivator() override {
        if (qApp) qApp->removeNativeEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every event of the application passes here: its kind is looked at first.
        if (event->type() != QEvent::WindowActivate && event->type() != QEvent::Show) return false;
        if (!watched->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow()) return false;
        if (event->type() == QEvent::WindowActivate) {
            if (QWidget* modal = modalOver(window)) {
                // After the activation has been dealt with: asked inside it, the window manager may
                // still finish the one under way.
                QTimer::singleShot(0, modal, [sheet = QPointer<QWidget>(modal)] {
                    if (sheet && sheet->isVisible()) bringForward(sheet);
                });
            }
        } else if (event->type() == QEvent::Show && window->windowModality() != Qt::NonModal) {
            // Shown while no window has the keys, the window manager may leave it so.
            QTimer::singleShot(0, this, [this] { takeKeysNobodyHas(); });
        }
        return false;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
        if (change->atom != activeAtom_ || change->window != rootWindow(connection_)) return false;
        // Not inside the toolkit's reading of its events.
        QTimer::singleShot(0, this, [this] { takeKeysNobodyHas(); });
        return false;
    }

private:
    // Keys another program's framed window has are its own, and so are those a window of ours
    // holds; the keys of no active window go to the sheet.
    void takeKeysNobodyHas() {
        if (!connection_ || activeAtom_ == XCB_ATOM_NONE) return;
        QWidget* sheet = shownModal();
        if (!sheet || !desktopHasNoActiveWindow(connection_, activeAtom_) ||
            keysInShownWindowOfOurs(connection_))
            return;
        bringForward(sheet);
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_atom_t activeAtom_ = XCB_ATOM_NONE;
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
