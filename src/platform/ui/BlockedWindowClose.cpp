/*
 * Watches native X11 events for a window manager's request to close a window, and reports it when
 * a modal sheet stands over that window. The first registration creates and installs one
 * application-wide filter; later ones only add to its listeners. A matching blocked request is
 * consumed and its callback queued, while everything else goes on to Qt. Until registration has
 * learned the atoms, the filter lets every event through.
 */
#include "platform/ui/BlockedWindowClose.h"

#include "platform/ui/ModalSheetFocus.h"
#include "platform/ui/X11Session.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace vtl {

namespace {

class BlockedCloseFilter final : public QAbstractNativeEventFilter {
public:
    struct Listener {
        QPointer<QWidget> window;
        std::function<void()> closeRequested;
    };

    static BlockedCloseFilter& shared() {
        // Lives as long as the application: installed once, never removed.
        static auto* filter = [] {
            auto* made = new BlockedCloseFilter;
            qApp->installNativeEventFilter(made);
            return made;
        }();
        return *filter;
    }

    void listen(QWidget* window, std::function<void()> closeRequested) {
        // Asked of the server here, never while an event is being dispatched.
        learnAtoms();
        // Entries of destroyed windows are dropped here too, so the list does not grow with
        // windows long gone.
        std::erase_if(listeners_, [&](const Listener& l) { return !l.window || l.window == window; });
        listeners_.push_back(Listener{window, std::move(closeRequested)});
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || !message) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks an event sent by another client, as a window manager's are, so it
        // is masked off before comparing.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->format != 32 || protocols_ == XCB_ATOM_NONE) return false;
        if (client->type != protocols_ || client->data.data32[0] != deleteWindow_) return false;
        for (const Listener& listener : listeners_) {
            QWidget* window = listener.window;
            // internalWinId() reads the id without creating a native window, which winId() could
            // do in the middle of dispatch.
            if (!window || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created) ||
                window->internalWinId() != WId(client->window))
                continue;
            if (!modalOver(window)) return false;
            // Told after the event, never inside the window system's dispatch.
            QTimer::singleShot(0, window, listener.closeRequested);
            return true;
        }
        return false;
    }

private:
    void learnAtoms() {
        // protocols_ doubles as the "already learned" mark; without a connection it stays unset
        // and the next registration tries again.
        if (protocols_ != XCB_ATOM_NONE) return;
        // Other platforms (the offscreen one of the tests) have no window manager to ask.
        xcb_connection_t* c = applicationX11Connection();
        if (!c) return;
        deleteWindow_ = internedAtom(c, "WM_DELETE_WINDOW");
        protocols_ = internedAtom(c, "WM_PROTOCOLS");
    }

    std::vector<Listener> listeners_;
    xcb_atom_t protocols_ = XCB_ATOM_NONE;
    xcb_atom_t deleteWindow_ = XCB_ATOM_NONE;
};

} // namespace

void hearBlockedCloseRequests(QWidget* window, std::function<void()> closeRequested) {
    if (!window || !closeRequested || !qApp) return;
    BlockedCloseFilter::shared().listen(window, std::move(closeRequested));
}

} // namespace vtl
