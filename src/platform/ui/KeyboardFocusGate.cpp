#include "platform/ui/KeyboardFocusGate.h"

#include "platform/ui/X11Session.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <utility>
#include <vector>

namespace vtl {

namespace {

// What came last of the user's acts and the keys' moves, on one count. Main thread only.
struct KeysLedger {
    std::uint64_t count = 0;
    std::uint64_t userInput = 0;
    // The keys last went to another program's window: the user's click there, the window manager
    // activating it, a program focusing itself or being focused.
    std::uint64_t takenElsewhere = 0;
    // A window of ours with the keys has gone out of the way of another of ours that comes in a
    // moment: the window manager's choice meanwhile is not the user's.
    bool ownWindowComing = false;
    std::uint64_t lastRequest = 0;
    xcb_window_t lastRequestedWindow = XCB_NONE;
    // Whether the X server last gave the keys to a window of ours (the toolkit's own word lags
    // behind a loss by a moment).
    bool keysInOurs = false;
    // A window the keys are handed on to from one of ours that had them and closed, once.
    QPointer<QWindow> handedOnTo;
    // Our top-level windows, the one that had the keys last first.
    std::vector<QPointer<QWidget>> lastActive;
    // Windows that ask for the user's attention until the user is back in the program.
    std::vector<xcb_window_t> asking;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_atom_t demandsAttention = XCB_ATOM_NONE;
};

KeysLedger& ledger() {
    static KeysLedger kept;
    return kept;
}

// The connection whose requests for the keys pass the gate; set once installed. The atom is
// written before the connection is published.
std::atomic<xcb_connection_t*> gatedConnection{nullptr};
std::atomic<xcb_atom_t> activeWindowAtom{XCB_ATOM_NONE};

template <typename Reply> using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

QWindow* windowOfOurs(xcb_window_t id) {
    if (id == XCB_NONE) return nullptr;
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->handle() && xcb_window_t(window->winId()) == id) return window;
    return nullptr;
}

enum class KeysHolder { Ours, Nobody, Elsewhere };

// The window manager's own window (the one it names on the root for the desktop to find it),
// which it gives the keys when no window is to have them: a window of ours minimized or closed
// leaves them there, and no program has taken them.
xcb_window_t windowManagersWindow(xcb_connection_t* c) {
    const xcb_atom_t check = internedAtom(c, "_NET_SUPPORTING_WM_CHECK", true);
    if (check == XCB_ATOM_NONE) return XCB_NONE;
    XReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, rootWindow(c), check, XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) < int(sizeof(xcb_window_t))) return XCB_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// Whose window `window` is: a window manager may hand the keys to a child of one of ours, and
// frames another program's windows.
KeysHolder holderOf(xcb_connection_t* c, xcb_window_t window) {
    const xcb_window_t root = rootWindow(c);
    if (window == XCB_NONE || window == root || window == XCB_INPUT_FOCUS_POINTER_ROOT ||
        window == windowManagersWindow(c))
        return KeysHolder::Nobody;
    for (int depth = 0; depth < 8 && window != XCB_NONE && window != root; ++depth) {
        if (windowOfOurs(window)) return KeysHolder::Ours;
        XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr),
                                            &std::free);
        if (!tree) break;
        window = tree->parent;
    }
    return KeysHolder::Elsewhere;
}

// Asked of the X server.
KeysHolder keysHolder(xcb_connection_t* c) {
    XReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr),
                                              &std::free);
    return focus ? holderOf(c, focus->focus) : KeysHolder::Nobody;
}

// The keys went to another program's window: the user's act there, unless a window of ours went
// out of the way of another of ours just before (the window manager chose meanwhile).
void keysTakenElsewhere() {
    KeysLedger& l = ledger();
    if (std::exchange(l.ownWindowComing, false)) return;
    l.takenElsewhere = ++l.count;
}

// The X server has given the keys to another program's window, and its word of it (a focus-out of
// ours) still waits behind what the program is dealing with: the move came after every act of the
// user the ledger has counted. A program busy with a window it has just shown asks for the keys as
// it reads that window's map, which may come after the user has gone elsewhere.
bool keysLeftUsUnread(xcb_connection_t* c) {
    return ledger().keysInOurs && keysHolder(c) == KeysHolder::Elsewhere;
}

bool mayTakeKeysFor(xcb_connection_t* c, xcb_window_t target) {
    KeysLedger& l = ledger();
    if (keysLeftUsUnread(c)) return false;
    if (l.handedOnTo && xcb_window_t(l.handedOnTo->winId()) == target) {
        l.handedOnTo = nullptr;
        return true;
    }
    return l.userInput > l.takenElsewhere || keysHolder(c) == KeysHolder::Ours;
}

QWidget* widgetOf(QWindow* window) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == window) return widget;
    return nullptr;
}

bool onMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// Whether a request of ours for the keys for `target` may go to the desktop; one that may not asks
// for attention instead.
bool letRequestThrough(xcb_connection_t* c, xcb_window_t target) {
    if (c != gatedConnection.load(std::memory_order_acquire) || !onMainThread() || !windowOfOurs(target))
        return true;
    KeysLedger& l = ledger();
    if (mayTakeKeysFor(c, target)) {
        l.lastRequest = ++l.count;
        l.lastRequestedWindow = target;
        return true;
    }
    // Not inside the toolkit's own request.
    QTimer::singleShot(0, qApp, [target] {
        if (QWindow* window = windowOfOurs(target)) askForAttention(widgetOf(window));
    });
    return false;
}

bool asksForTheKeys(const char* event, xcb_window_t* target) {
    const xcb_atom_t atom = activeWindowAtom.load(std::memory_order_relaxed);
    if (!event || atom == XCB_ATOM_NONE) return false;
    xcb_client_message_event_t message;
    std::memcpy(&message, event, sizeof message);
    if ((message.response_type & 0x7f) != XCB_CLIENT_MESSAGE || message.type != atom) return false;
    *target = message.window;
    return true;
}

// In the toolkit's word, which lags behind a loss by a moment: the caller knows the keys are ours.
bool holdsTheKeys(const QWidget* window) {
    return QApplication::activeWindow() == window ||
           (window->windowHandle() && QGuiApplication::focusWindow() == window->windowHandle());
}

bool isNormalWindow(const QWidget* widget) {
    const Qt::WindowType type = widget->windowType();
    return widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen;
}

// Shown and not minimized, in the window manager's word: the toolkit's can stay "minimized" after a
// window manager has restored a window that the program minimized.
bool shownInFront(QWidget* widget) {
    if (!widget || !widget->isVisible()) return false;
    xcb_connection_t* c = applicationX11Connection();
    if (!c || !widget->windowHandle()) return !widget->isMinimized();
    const xcb_atom_t state = internedAtom(c, "WM_STATE", true);
    if (state == XCB_ATOM_NONE) return !widget->isMinimized();
    XReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, xcb_window_t(widget->winId()), state, state, 0, 1),
                               nullptr),
        &std::free);
    // Without a window manager nobody keeps the word.
    if (!reply || xcb_get_property_value_length(reply.get()) < int(sizeof(std::uint32_t)))
        return !widget->isMinimized();
    constexpr std::uint32_t iconicState = 3;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())) != iconicState;
}

// The window that takes the keys from `closing`: the window it stands over, else the one of ours
// that had them before.
QWidget* nextWindowAfter(QWidget* closing) {
    if (QWidget* parent = closing->parentWidget())
        if (shownInFront(parent->window())) return parent->window();
    for (const QPointer<QWidget>& window : ledger().lastActive)
        if (window && window != closing && isNormalWindow(window) && shownInFront(window)) return window;
    return nullptr;
}

// The window manager's urgency hint for one of our mapped windows, on or off.
void sendAttention(xcb_connection_t* c, xcb_window_t window, bool on) {
    const KeysLedger& l = ledger();
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = l.wmState;
    message.data.data32[0] = on ? 1 : 0; // add, remove
    message.data.data32[1] = l.demandsAttention;
    message.data.data32[3] = 1; // asked by the application
    xcb_send_event(c, 0, rootWindow(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

class KeysWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    KeysWatch() {
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, this, [](QWindow* focus) {
            QWidget* widget = focus ? widgetOf(focus) : nullptr;
            if (!widget) return;
            auto& active = ledger().lastActive;
            std::erase_if(active, [&](const QPointer<QWidget>& w) { return !w || w == widget; });
            active.insert(active.begin(), widget);
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every event of the application passes here: its kind is looked at first.
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::TabletPress:
        case QEvent::TouchBegin:
            if (event->spontaneous()) noteUserInputToApplication();
            break;
        case QEvent::Show:
            if (!event->spontaneous() && watched->isWidgetType())
                showOnlyWhereAllowed(static_cast<QWidget*>(watched));
            break;
        case QEvent::Hide:
            if (!event->spontaneous() && watched->isWidgetType()) handKeysOn(static_cast<QWidget*>(watched));
            break;
        default:
            break;
        }
        return false;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !message) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const std::uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_PROPERTY_NOTIFY) {
            activeWindowChanged(*static_cast<const xcb_property_notify_event_t*>(message));
            return false;
        }
        if (kind != XCB_FOCUS_IN && kind != XCB_FOCUS_OUT) return false;
        const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
        // A grab (a menu of ours, another program's) lends the keys; moves into our own children
        // and the pointer's share of the focus keep them where they are.
        if (focus->mode != XCB_NOTIFY_MODE_NORMAL && focus->mode != XCB_NOTIFY_MODE_WHILE_GRABBED)
            return false;
        if (focus->detail == XCB_NOTIFY_DETAIL_POINTER) return false;
        KeysLedger& l = ledger();
        if (kind == XCB_FOCUS_IN) {
            l.keysInOurs = true;
            l.ownWindowComing = false;
            stopAskingForAttention();
        } else if (focus->detail != XCB_NOTIFY_DETAIL_INFERIOR) {
            // Where the keys went: to another of ours, to nobody (our window closed), or elsewhere.
            xcb_connection_t* c = gatedConnection.load(std::memory_order_acquire);
            const KeysHolder holder = c ? keysHolder(c) : KeysHolder::Nobody;
            l.keysInOurs = holder == KeysHolder::Ours;
            if (holder == KeysHolder::Elsewhere) keysTakenElsewhere();
        }
        return false;
    }

private:
    // The window manager names another program's window active (a click there, a task bar, its
    // choice once a window has gone), while the keys were not ours: they are taken elsewhere.
    static void activeWindowChanged(const xcb_property_notify_event_t& change) {
        xcb_connection_t* c = gatedConnection.load(std::memory_order_acquire);
        if (!c || change.atom != activeWindowAtom.load(std::memory_order_relaxed) ||
            change.window != rootWindow(c))
            return;
        XReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(
                c, xcb_get_property(c, 0, change.window, change.atom, XCB_ATOM_WINDOW, 0, 1), nullptr),
            &std::free);
        if (!reply || xcb_get_property_value_length(reply.get()) < int(sizeof(xcb_window_t))) return;
        const xcb_window_t active = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
        if (holderOf(c, active) == KeysHolder::Elsewhere) keysTakenElsewhere();
    }

    // The user is back in the program: its windows that asked for attention have it (a window
    // manager may leave the state on).
    static void stopAskingForAttention() {
        KeysLedger& l = ledger();
        xcb_connection_t* c = gatedConnection.load(std::memory_order_acquire);
        if (!c || l.asking.empty()) return;
        for (const xcb_window_t window : std::exchange(l.asking, {}))
            sendAttention(c, window, false);
        xcb_flush(c);
    }

    // A window shown while the user is in another program tells the window manager not to give it
    // the keys as it maps (its user time 0: what the toolkit sets for a window shown without
    // activating, read as the window is mapped, just after this event).
    static void showOnlyWhereAllowed(QWidget* shown) {
        if (!isNormalWindow(shown) || !shown->windowHandle()) return;
        shown->windowHandle()->setProperty("_q_showWithoutActivating",
                                           shown->testAttribute(Qt::WA_ShowWithoutActivating) ||
                                               !applicationMayTakeKeys());
    }

    // A window of ours that had the keys closes: they go to our next window, not to whatever the
    // window manager finds, nor nowhere. Not when another window of ours has been asked to take
    // them since the user's last input (its owner handed them on already).
    static void handKeysOn(QWidget* closing) {
        if (!isNormalWindow(closing) || QApplication::closingDown()) return;
        KeysLedger& l = ledger();
        if (!l.keysInOurs || !holdsTheKeys(closing) || l.ownWindowComing) return;
        if (l.lastRequest > l.userInput && l.lastRequestedWindow != xcb_window_t(closing->winId())) {
            QWindow* requested = windowOfOurs(l.lastRequestedWindow);
            if (requested && requested->isVisible()) return;
        }
        QWidget* next = nextWindowAfter(closing);
        if (!next) return;
        const std::uint64_t closed = ++l.count;
        // After the close has been dealt with; not when another window has been asked for since.
        QTimer::singleShot(0, next, [next = QPointer<QWidget>(next), closed] {
            KeysLedger& l = ledger();
            if (!next || !shownInFront(next) || l.lastRequest > closed) return;
            l.handedOnTo = next->windowHandle();
            next->raise();
            next->activateWindow();
        });
    }
};

} // namespace

void keepKeysWhereTheUserPutThem() {
    static QPointer<KeysWatch> installed;
    if (installed || !qApp) return;
    installed = new KeysWatch;
    installed->setParent(qApp);
    qApp->installEventFilter(installed);
    qApp->installNativeEventFilter(installed);
    // The program was started by the user.
    noteUserInputToApplication();
    xcb_connection_t* c = applicationX11Connection();
    if (!c) return;
    activeWindowAtom.store(internedAtom(c, "_NET_ACTIVE_WINDOW"), std::memory_order_relaxed);
    // The window manager's word on the active window is a property of the root window; the
    // toolkit's own mask on it stays.
    const xcb_window_t root = rootWindow(c);
    XReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr), &std::free);
    if (attributes) {
        const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    }
    ledger().wmState = internedAtom(c, "_NET_WM_STATE");
    ledger().demandsAttention = internedAtom(c, "_NET_WM_STATE_DEMANDS_ATTENTION");
    gatedConnection.store(c, std::memory_order_release);
}

void noteUserInputToApplication() {
    KeysLedger& l = ledger();
    l.userInput = ++l.count;
}

void keepKeysForOwnWindowComing(const QWidget* leaving) {
    KeysLedger& l = ledger();
    if (leaving && l.keysInOurs && holdsTheKeys(leaving)) l.ownWindowComing = true;
}

bool applicationMayTakeKeys() {
    KeysLedger& l = ledger();
    if (xcb_connection_t* gated = gatedConnection.load(std::memory_order_acquire);
        gated && keysLeftUsUnread(gated))
        return false;
    if (l.userInput > l.takenElsewhere) return true;
    xcb_connection_t* c = applicationX11Connection();
    return !c || keysHolder(c) == KeysHolder::Ours;
}

void askForAttention(QWidget* window) {
    xcb_connection_t* c = gatedConnection.load(std::memory_order_acquire);
    if (!window || !c) return;
    // Asked of the window manager directly: the toolkit's own alert counts a window active for a
    // moment after the keys have gone, and a question active whenever the window it stands over is.
    // The question's own entry and the window it stands over: task bars show either.
    KeysLedger& l = ledger();
    for (QWidget* asking = window->window(); asking;
         asking = asking->parentWidget() ? asking->parentWidget()->window() : nullptr) {
        if (!asking->isVisible() || !asking->windowHandle()) continue;
        const auto id = xcb_window_t(asking->winId());
        sendAttention(c, id, true);
        if (std::find(l.asking.begin(), l.asking.end(), id) == l.asking.end()) l.asking.push_back(id);
    }
    xcb_flush(c);
}

} // namespace vtl

// The toolkit asks the desktop for the keys itself (for every modal window it shows, whether or not
// the user is in the program): its requests go out through these two calls of the X library, which
// the program defines over the library's own (the executable exports them) to put them through
// the gate. Every other request, and every other connection's, goes on unchanged.
extern "C" xcb_void_cookie_t xcb_send_event(xcb_connection_t* c, uint8_t propagate, xcb_window_t destination,
                                            uint32_t event_mask, const char* event) {
    using Send = xcb_void_cookie_t (*)(xcb_connection_t*, uint8_t, xcb_window_t, uint32_t, const char*);
    static const auto send = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "xcb_send_event"));
    xcb_window_t target = XCB_NONE;
    if (vtl::asksForTheKeys(event, &target) && !vtl::letRequestThrough(c, target)) return xcb_no_operation(c);
    return send(c, propagate, destination, event_mask, event);
}

extern "C" xcb_void_cookie_t xcb_set_input_focus(xcb_connection_t* c, uint8_t revert_to, xcb_window_t focus,
                                                 xcb_timestamp_t time) {
    using SetFocus = xcb_void_cookie_t (*)(xcb_connection_t*, uint8_t, xcb_window_t, xcb_timestamp_t);
    static const auto setFocus = reinterpret_cast<SetFocus>(dlsym(RTLD_NEXT, "xcb_set_input_focus"));
    if (!vtl::letRequestThrough(c, focus)) return xcb_no_operation(c);
    return setFocus(c, revert_to, focus, time);
}
