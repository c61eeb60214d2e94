#pragma once
// The top-level windows of the display as the window choosers list them, their pictures and icons,
// and the product names of the screens. Each call opens its own connection; any thread.

#include "platform/capture/Screens.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vtl {

struct WindowDescription {
    enum class Type {
        Normal,
        Dialog,
        Utility,
        Toolbar,
        Splash,
        Desktop,
        Dock,
        Menu,
        Tooltip,
        Notification,
        Other
    };
    std::uint32_t windowID = 0;
    std::string title;         // empty when the window has none
    std::string ownerName;     // the class part of WM_CLASS
    std::int64_t ownerPID = 0; // 0 when the window does not say
    Type type = Type::Normal;
    double opacity = 1.0;
    Rect frame;    // global points, y up from the bottom-left of the primary screen; no decorations
    Rect x11Frame; // the same in root pixels, y down
};

// 8-bit B, G, R, A pixels (alpha premultiplied), rows of width·4 bytes.
struct WindowPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;
};

// The windows the window manager lists and their pictures, over one X connection kept for the
// reader's life, for callers that ask again and again (the single-window chooser, ten times a
// second): atoms are interned once, a window's properties are read again only after it says they
// changed, and pictures come through one MIT-SHM segment when the server offers it. One thread at
// a time.
class WindowListReader {
public:
    static Result<std::unique_ptr<WindowListReader>> open(const char* displayName = nullptr);
    ~WindowListReader();
    WindowListReader(const WindowListReader&) = delete;
    WindowListReader& operator=(const WindowListReader&) = delete;

    // As listWindows below.
    Result<std::vector<WindowDescription>> listWindows();
    // The window's pixels into `pixels`, whose buffer is reused. Only the part on the screen can be
    // read; a window wholly off it, gone or not mapped is an error.
    Status windowImage(std::uint32_t window, WindowPixels& pixels);

private:
    struct Impl;
    explicit WindowListReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The windows the window manager lists, front first, with every property read in one round trip.
// Fails only when no display can be reached; no window manager gives an empty list.
Result<std::vector<WindowDescription>> listWindows(const char* displayName = nullptr);
// The window's own pixels, of its part on the screen. A window that has gone (or is not mapped, or
// lies wholly off the screen) is an error, never an abort.
Result<WindowPixels> windowImage(std::uint32_t window, const char* displayName = nullptr);
// The pictures of several windows over one connection, requests sent together; a window that has
// gone gets nullopt at its place. Empty when no display can be reached.
std::vector<std::optional<WindowPixels>> windowImages(const std::vector<std::uint32_t>& windows,
                                                      const char* displayName = nullptr);
// The largest icon the window offers (_NET_WM_ICON); nullopt when it offers none or has gone.
std::optional<WindowPixels> windowIcon(std::uint32_t window, const char* displayName = nullptr);
// The product name the monitor of this screen reports (its EDID); nullopt when it reports none, as
// virtual screens do, or the screen has gone.
std::optional<std::string> screenNameForDisplay(std::uint32_t displayID, const char* displayName = nullptr);
// The product names of all screens that report one, by display id, over one connection.
std::vector<std::pair<std::uint32_t, std::string>> screenNamesForDisplays(const char* displayName = nullptr);
// The screens (primary first), their product names and the windows, over one connection.
struct DesktopSnapshot {
    std::vector<ScreenDescription> screens;
    std::vector<std::pair<std::uint32_t, std::string>> screenNames;
    std::vector<WindowDescription> windows;
};
Result<DesktopSnapshot> desktopSnapshot(const char* displayName = nullptr);
// The monitor name in an EDID block; nullopt when it holds none.
std::optional<std::string> monitorNameFromEdid(const std::uint8_t* edid, std::size_t length);

} // namespace vtl
