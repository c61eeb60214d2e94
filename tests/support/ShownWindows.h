#pragma once
// What the X server shows of the programs under test: their windows, those the window manager
// frames and the override-redirect ones (menus, popovers, tooltips), from the bottom of the stack
// to its top, each with its title, its place on the screen and whether it stands over another
// window, and which window is active. Header-only.

#include "support/DesktopRelease.h"

#include <QRect>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>
#include <xcb/xcb.h>

namespace vtl::test {

struct ShownWindow {
    xcb_window_t id = 0;
    pid_t pid = 0;
    std::string title;
    // On the screen.
    QRect geometry;
    // Override-redirect: a menu, a popover or a tooltip, shown without the window manager.
    bool popup = false;
    bool tooltip = false;
    // A popup that says it is to be left alone by the window manager (the program's popovers do;
    // menus do not).
    bool popover = false;
    // A dialog, sheet or question over another window, and that window (0 when it names none).
    bool transient = false;
    xcb_window_t owner = 0;
    // Minimized or otherwise kept off the screen by the window manager, which still lists it.
    bool hidden = false;
};

struct ShownDesktop {
    // From the bottom of the stack to its top; framed windows first, the popups above them.
    std::vector<ShownWindow> windows;
    // The framed windows the window manager lists but does not show (minimized ones).
    std::vector<ShownWindow> hidden;
    xcb_window_t active = 0;

    const ShownWindow* find(xcb_window_t id) const {
        const auto found =
            std::find_if(windows.begin(), windows.end(), [id](const ShownWindow& w) { return w.id == id; });
        return found == windows.end() ? nullptr : &*found;
    }
    // The topmost popup that takes input (a menu or popover), else the active window, else the
    // topmost framed window: where a person's next click or key goes.
    const ShownWindow* front() const {
        for (auto w = windows.rbegin(); w != windows.rend(); ++w)
            if (w->popup && !w->tooltip) return &*w;
        if (const ShownWindow* shown = find(active)) return shown;
        for (auto w = windows.rbegin(); w != windows.rend(); ++w)
            if (!w->popup) return &*w;
        return nullptr;
    }
};

namespace detail {

// The window's UTF-8 title, else its plain one.
inline std::string windowTitle(xcb_connection_t* c, xcb_window_t window, xcb_atom_t netName,
                               xcb_atom_t utf8) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, netName, utf8, 0, 1024), nullptr),
        &std::free);
    if (reply && xcb_get_property_value_length(reply.get()) > 0)
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           std::size_t(xcb_get_property_value_length(reply.get())));
    return windowName(c, window);
}

inline std::vector<xcb_window_t> windowList(xcb_connection_t* c, xcb_window_t root, xcb_atom_t property) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, property, XCB_ATOM_WINDOW, 0, 4096), nullptr),
        &std::free);
    if (!reply) return {};
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    return std::vector<xcb_window_t>(ids, ids + xcb_get_property_value_length(reply.get()) / 4);
}

inline bool hasWindowType(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type) {
    const xcb_atom_t typeAtom = internAtom(c, "_NET_WM_WINDOW_TYPE");
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, typeAtom, XCB_ATOM_ATOM, 0, 16), nullptr),
        &std::free);
    if (!reply || reply->format != 32) return false;
    const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(types, types + count, type) != types + count;
}

// Where the window is on the screen, when it is mapped and viewable.
inline bool placeOnScreen(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, QRect& place) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return false;
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr),
        &std::free);
    if (!geometry || !origin) return false;
    place = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    return true;
}

} // namespace detail

// The shown windows of the processes `pids`.
inline ShownDesktop shownDesktopOf(const std::vector<pid_t>& pids) {
    ShownDesktop desktop;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                            &xcb_disconnect);
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) return desktop;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t pidAtom = detail::internAtom(c, "_NET_WM_PID");
    const xcb_atom_t netName = detail::internAtom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = detail::internAtom(c, "UTF8_STRING");
    const xcb_atom_t overrideType = detail::internAtom(c, "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE");
    const auto ours = [&](xcb_window_t window, pid_t& pid) {
        pid = detail::windowPid(c, window, pidAtom);
        return std::find(pids.begin(), pids.end(), pid) != pids.end();
    };
    // The window a dialog is over: XCB_NONE for none, or the root for a dialog of the whole group.
    const auto transientFor = [&](xcb_window_t window) -> std::optional<xcb_window_t> {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                c, xcb_get_property(c, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr),
            &std::free);
        if (!reply || xcb_get_property_value_length(reply.get()) != 4) return std::nullopt;
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    };
    for (const xcb_window_t id :
         detail::windowList(c, root, detail::internAtom(c, "_NET_CLIENT_LIST_STACKING"))) {
        ShownWindow window;
        window.id = id;
        if (!ours(id, window.pid)) continue;
        window.title = detail::windowTitle(c, id, netName, utf8);
        const std::optional<xcb_window_t> owner = transientFor(id);
        window.transient = owner && *owner != XCB_NONE;
        if (window.transient && *owner != root) window.owner = *owner;
        window.hidden = !detail::placeOnScreen(c, root, id, window.geometry);
        (window.hidden ? desktop.hidden : desktop.windows).push_back(window);
    }
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr),
                &std::free);
            if (!attributes || !attributes->override_redirect) continue;
            ShownWindow window;
            window.id = children[i];
            window.popup = true;
            if (!ours(children[i], window.pid) ||
                !detail::placeOnScreen(c, root, children[i], window.geometry))
                continue;
            window.title = detail::windowTitle(c, children[i], netName, utf8);
            window.tooltip = isTooltipWindow(c, children[i]);
            window.popover = detail::hasWindowType(c, children[i], overrideType);
            desktop.windows.push_back(window);
        }
    }
    const std::vector<xcb_window_t> active =
        detail::windowList(c, root, detail::internAtom(c, "_NET_ACTIVE_WINDOW"));
    if (!active.empty()) desktop.active = active.front();
    return desktop;
}

} // namespace vtl::test
