#pragma once
// Another program on the test's desktop: a window of a second X client that takes the keys the
// ways other programs do (activated by the window manager as a task bar asks, clicked, giving
// itself the keys as a launcher or an on-screen prompt does, focused by a tool, grabbing the
// keyboard) and counts the keys that reach it. What the program under test must leave alone.
// Header-only.

#include "ipc/PrivateSessionBus.h"
#include "support/DesktopRelease.h"
#include "support/Xdotool.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <xcb/xcb.h>

namespace vtl::test {

// The ways another program takes the keys.
enum class KeysTaken { ActivatedByTheManager, Clicked, UnframedFocusingItself, FocusedByATool, Grabbing };

inline const char* nameOf(KeysTaken way) {
    switch (way) {
    case KeysTaken::ActivatedByTheManager:
        return "ActivatedByTheManager";
    case KeysTaken::Clicked:
        return "Clicked";
    case KeysTaken::UnframedFocusingItself:
        return "UnframedFocusingItself";
    case KeysTaken::FocusedByATool:
        return "FocusedByATool";
    case KeysTaken::Grabbing:
        return "Grabbing";
    }
    return "Unknown";
}

inline constexpr KeysTaken everyWayKeysAreTaken[] = {KeysTaken::ActivatedByTheManager, KeysTaken::Clicked,
                                                     KeysTaken::UnframedFocusingItself,
                                                     KeysTaken::FocusedByATool, KeysTaken::Grabbing};

// Whether the window asks for the user's attention (the desktop's urgency hint, which task bars
// show).
inline bool windowDemandsAttention(xcb_window_t window) {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                            &xcb_disconnect);
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) return false;
    const xcb_atom_t state = detail::internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t attention = detail::internAtom(c, "_NET_WM_STATE_DEMANDS_ATTENTION");
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 32), nullptr),
        &std::free);
    if (!reply || reply->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, attention) != atoms + count;
}

class OtherProgram {
public:
    // A framed window at the screen's lower left (the window manager places it; the unframed one
    // stays there), out of the way of the program's windows in the middle.
    explicit OtherProgram(KeysTaken way)
        : way_(way)
        , c_(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
        if (xcb_connection_has_error(c_.get())) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_.get())).data;
        root_ = screen->root;
        window_ = xcb_generate_id(c_.get());
        const std::uint32_t unframed = way == KeysTaken::UnframedFocusingItself ? 1 : 0;
        const std::uint32_t values[] = {screen->white_pixel, unframed,
                                        XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                            XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE};
        xcb_create_window(c_.get(), XCB_COPY_FROM_PARENT, window_, root_, 10, screen->height_in_pixels - 210,
                          200, 160, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        const std::string title = "Other program";
        xcb_change_property(c_.get(), XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::uint32_t(title.size()), title.data());
        xcb_map_window(c_.get(), window_);
        xcb_flush(c_.get());
        mapped_ = vtl::testing::processEventsUntil([&] { return readEvents(), mapped_; }, 30);
    }

    ~OtherProgram() {
        if (!c_ || xcb_connection_has_error(c_.get())) return;
        if (window_) xcb_destroy_window(c_.get(), window_);
        detail::carriedOut(c_.get());
    }

    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    bool isShown() const { return mapped_; }
    std::string xdotoolId() const { return std::to_string(window_); }

    // Takes the keys its way, and waits until the X server gives them to it.
    ::testing::AssertionResult takeTheKeys() {
        if (!mapped_) return ::testing::AssertionFailure() << "the other program's window did not show";
        switch (way_) {
        case KeysTaken::ActivatedByTheManager:
            if (!runXdotool("windowactivate " + xdotoolId()))
                return ::testing::AssertionFailure() << "the window manager was not asked";
            break;
        case KeysTaken::Clicked: {
            // As a toolkit's window does (the test's window manager binds no clicks): a click in it
            // asks the window manager for the keys, with the click's time.
            const int pressesBefore = (readEvents(), presses_);
            if (!runXdotool("mousemove --window " + xdotoolId() + " 100 80 sleep 0.2 click 1"))
                return ::testing::AssertionFailure() << "xdotool did not click";
            if (!vtl::testing::processEventsUntil([&] { return readEvents(), presses_ > pressesBefore; }, 30))
                return ::testing::AssertionFailure() << "the click did not reach the other program";
            askForTheKeys(lastPressTime_);
            break;
        }
        case KeysTaken::UnframedFocusingItself:
            xcb_set_input_focus(c_.get(), XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
            if (!detail::carriedOut(c_.get())) return ::testing::AssertionFailure() << "the server is gone";
            break;
        case KeysTaken::FocusedByATool:
            if (!runXdotool("windowfocus " + xdotoolId()))
                return ::testing::AssertionFailure() << "xdotool did not focus the window";
            break;
        case KeysTaken::Grabbing: {
            std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> grab(
                xcb_grab_keyboard_reply(c_.get(),
                                        xcb_grab_keyboard(c_.get(), 0, window_, XCB_CURRENT_TIME,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                        nullptr),
                &std::free);
            if (!grab || grab->status != XCB_GRAB_STATUS_SUCCESS)
                return ::testing::AssertionFailure() << "the keyboard could not be grabbed";
            return ::testing::AssertionSuccess();
        }
        }
        if (!vtl::testing::processEventsUntil([&] { return hasTheKeys(); }, 30))
            return ::testing::AssertionFailure() << "the other program's window never had the keys";
        return ::testing::AssertionSuccess();
    }

    // The X server gives the keys to its window (a grab holds them whatever has the focus).
    bool hasTheKeys() {
        if (way_ == KeysTaken::Grabbing) return true;
        std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
            xcb_get_input_focus_reply(c_.get(), xcb_get_input_focus(c_.get()), nullptr), &std::free);
        return focus && focus->focus == window_;
    }

    // Which window has the keys instead, by its title (or its frame's child's), for a failure's message.
    std::string keysHolder() {
        std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
            xcb_get_input_focus_reply(c_.get(), xcb_get_input_focus(c_.get()), nullptr), &std::free);
        if (!focus) return "nobody known";
        const xcb_window_t window = focus->focus;
        std::string text = "window " + std::to_string(window);
        for (xcb_window_t named = window; named != XCB_NONE && named != root_;) {
            if (const std::string name = detail::windowName(c_.get(), named); !name.empty())
                return text + " '" + name + "'";
            std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
                xcb_query_tree_reply(c_.get(), xcb_query_tree(c_.get(), named), nullptr), &std::free);
            named = tree ? tree->parent : XCB_NONE;
        }
        return text;
    }

    // Lets the keys go: a grab ends; a window that took them goes from the screen.
    void letGo() {
        if (way_ == KeysTaken::Grabbing) xcb_ungrab_keyboard(c_.get(), XCB_CURRENT_TIME);
        if (window_) xcb_destroy_window(c_.get(), window_);
        window_ = 0;
        detail::carriedOut(c_.get());
    }

    // The keys pressed in its window so far.
    int keysReceived() {
        readEvents();
        return keys_;
    }

    // Waits until `count` keys in all have reached it.
    bool receivedKeys(int count, double seconds = 30) {
        return vtl::testing::processEventsUntil([&] { return keysReceived() >= count; }, seconds);
    }

private:
    void readEvents() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_.get())) {
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY) mapped_ = true;
            if (type == XCB_KEY_PRESS) ++keys_;
            if (type == XCB_BUTTON_PRESS) {
                ++presses_;
                lastPressTime_ = reinterpret_cast<const xcb_button_press_event_t*>(event)->time;
            }
            std::free(event);
        }
    }

    void askForTheKeys(xcb_timestamp_t time) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window_;
        event.type = detail::internAtom(c_.get(), "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 1; // an application's own request
        event.data.data32[1] = time;
        xcb_send_event(c_.get(), 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        detail::carriedOut(c_.get());
    }

    KeysTaken way_;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c_;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    bool mapped_ = false;
    int keys_ = 0;
    int presses_ = 0;
    xcb_timestamp_t lastPressTime_ = XCB_CURRENT_TIME;
};

} // namespace vtl::test
