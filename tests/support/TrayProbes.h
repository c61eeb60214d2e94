#pragma once
// The tray of a test's desktop: a tray host started by id, and the program's windows found by their
// class and size (its status icon embedded in the host, or the menu the icon opens). Header-only.

#include "capture/PrivateXServer.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>
#include <xcb/xcb.h>

namespace vtl::test {

// What the tray host's part of the window tree holds, for a failure's message.
inline std::string trayHostTree() {
    std::string text;
    if (FILE* pipe = ::popen("xwininfo -root -tree 2>/dev/null | grep -i -A8 'panel\\|vistrel'", "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        ::pclose(pipe);
    }
    return text;
}

struct TrayIconPlace {
    int x = 0, y = 0;
};

struct TraySizeRange {
    int minWidth, maxWidth, minHeight, maxHeight;
};

// The centre of a mapped window of the application's class (not the recorder's) whose size lies
// in the range: the tray icon, or the menu it opens.
inline std::optional<TrayIconPlace> findApplicationWindow(TraySizeRange range) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return std::nullopt;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::optional<TrayIconPlace> found;
    std::vector<xcb_window_t> pending = {root};
    while (!pending.empty() && !found) {
        const xcb_window_t window = pending.back();
        pending.pop_back();
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree) continue;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
            pending.push_back(children[i]);
        std::free(tree);
        xcb_get_property_reply_t* wmClass = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
        // "instance\0class\0": the class must be the application's, not the recorder's.
        std::string value;
        if (wmClass && xcb_get_property_value_length(wmClass) > 0)
            value.assign(static_cast<const char*>(xcb_get_property_value(wmClass)),
                         static_cast<std::size_t>(xcb_get_property_value_length(wmClass)));
        const auto separator = value.find('\0');
        const std::string className =
            separator == std::string::npos ? std::string() : value.substr(separator + 1);
        const bool ours = className.c_str() == std::string("Vistrel");
        std::free(wmClass);
        if (!ours) continue;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        xcb_translate_coordinates_reply_t* origin =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
        if (attributes && geometry && origin && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            geometry->width >= range.minWidth && geometry->width <= range.maxWidth &&
            geometry->height >= range.minHeight && geometry->height <= range.maxHeight)
            found = TrayIconPlace{origin->dst_x + geometry->width / 2, origin->dst_y + geometry->height / 2};
        std::free(attributes);
        std::free(geometry);
        std::free(origin);
    }
    xcb_disconnect(c);
    return found;
}

// A tray host along the top left of the screen (trayer, which the test must find on the path); its
// process id, 0 when it did not start.
inline pid_t startTrayHost() {
    const char* trayer[] = {"trayer",  "--edge", "top",      "--align", "left",     "--widthtype", "pixel",
                            "--width", "120",    "--height", "32",      "--expand", "false",       nullptr};
    return vtl::testing::spawnProcess(trayer);
}

} // namespace vtl::test
