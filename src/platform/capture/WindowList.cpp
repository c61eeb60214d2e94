/*
 * Lists the windows of an X11 display front to back, reads their pictures and icons, and names
 * monitors from their EDID data. A WindowListReader keeps one connection with a cache of window
 * descriptions: each listing first drains the pending events, which mark cached entries stale, and
 * then asks the server again for what may have changed. The free functions open a connection per
 * call and go through the same helpers without a cache. Pictures come from a window's off-screen
 * pixmap when the reader has redirected it, otherwise from the window itself, and travel through
 * shared memory when a segment is attached and large enough. The cache, the atoms, the
 * redirections and the segment all belong to the reader's connection and mean nothing on another
 * one.
 */
#include "platform/capture/WindowList.h"

#include "platform/capture/X11CoordinateSpace.h"
#include "platform/capture/XcbConnection.h"

#include <algorithm>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unordered_map>
#include <unordered_set>
#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/shm.h>

namespace vtl {

namespace {

// Longest lists and properties read; more is not looked at.
constexpr std::uint32_t maximumListedWindows = 4096;
// Property lengths are requested in 32-bit units, so 256 here means at most 1024 bytes of text.
constexpr std::uint32_t maximumTitleWords = 256;
// This comes to 4 MiB of icon data. An image cut off by this limit is dropped by largestIcon,
// which keeps what it found before.
constexpr std::uint32_t maximumIconWords = 1u << 20;
constexpr int maximumIconSide = 1024;

// These values index both listAtomNames and the atom arrays filled from it, so a new entry must go
// to the same place in both lists. ListAtomCount stays last, since it gives the arrays their size.
enum ListAtom {
    ClientListStacking,
    WmName,
    Utf8String,
    WmPid,
    WindowType,
    WindowOpacity,
    TypeNormal,
    TypeDialog,
    TypeUtility,
    TypeToolbar,
    TypeSplash,
    TypeDesktop,
    TypeDock,
    TypeMenu,
    TypeDropdownMenu,
    TypePopupMenu,
    TypeTooltip,
    TypeNotification,
    TypeCombo,
    TypeDnd,
    ListAtomCount
};

constexpr const char* listAtomNames[ListAtomCount] = {
    "_NET_CLIENT_LIST_STACKING",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "_NET_WM_PID",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_OPACITY",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND",
};

using PropertyReply = XcbReply<xcb_get_property_reply_t>;

// Returns a copy that outlives the reply. A property that is missing has type None and format 0,
// so it fails the first check and gives an empty vector, as a property of another type does. 8
// bytes give two values.
std::vector<std::uint32_t> words(const PropertyReply& reply, xcb_atom_t type) {
    if (!reply || reply->type != type || reply->format != 32) return {};
    const int bytes = xcb_get_property_value_length(reply.get());
    if (bytes <= 0 || bytes % 4 != 0) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<std::uint32_t>(values, values + bytes / 4);
}

// The type is left to the request, because WM_NAME is asked for with any type. When a property
// exists with a type other than the requested one, the server sends its format but no bytes, which
// ends here as an empty string.
std::string text(const PropertyReply& reply) {
    if (!reply || reply->format != 8) return {};
    const int bytes = xcb_get_property_value_length(reply.get());
    if (bytes <= 0) return {};
    std::string value(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      static_cast<std::size_t>(bytes));
    if (const auto end = value.find('\0'); end != std::string::npos) value.resize(end);
    return value;
}

// WM_CLASS is "instance\0class\0": the class names the program.
std::string className(const PropertyReply& reply) {
    if (!reply || reply->format != 8) return {};
    const int bytes = xcb_get_property_value_length(reply.get());
    if (bytes <= 0) return {};
    const char* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const char* end = value + bytes;
    const char* instanceEnd = std::find(value, end, '\0');
    // Without a separator the whole value serves as the name.
    if (instanceEnd == end) return std::string(value, end);
    // With "xterm\0XTerm\0" the first NUL is at index 5, so the class starts at 6 and "XTerm" is
    // returned. A value cut before its last NUL ends at `end` instead, and "xterm\0" alone gives
    // an empty name.
    const char* classStart = instanceEnd + 1;
    return std::string(classStart, std::find(classStart, end, '\0'));
}

// The window's own order decides, not the order of the table: a window listing an unknown type and
// then the dialog type is a Dialog. Atoms that could not be interned are XCB_ATOM_NONE and are
// skipped, so a zero in the window's list matches nothing.
WindowDescription::Type typeOf(const std::vector<std::uint32_t>& types, const xcb_atom_t* atoms) {
    using Type = WindowDescription::Type;
    const std::pair<ListAtom, Type> known[] = {
        {TypeNormal, Type::Normal},     {TypeDialog, Type::Dialog},
        {TypeUtility, Type::Utility},   {TypeToolbar, Type::Toolbar},
        {TypeSplash, Type::Splash},     {TypeDesktop, Type::Desktop},
        {TypeDock, Type::Dock},         {TypeMenu, Type::Menu},
        {TypeDropdownMenu, Type::Menu}, {TypePopupMenu, Type::Menu},
        {TypeCombo, Type::Menu},        {TypeDnd, Type::Menu},
        {TypeTooltip, Type::Tooltip},   {TypeNotification, Type::Notification},
    };
    // The first type the window lists that is known here; none at all means an ordinary window.
    for (std::uint32_t type : types)
        for (const auto& [atom, kind] : known)
            if (atoms[atom] != XCB_ATOM_NONE && type == atoms[atom]) return kind;
    // A list with nothing known in it is Other, which keeps it apart from a window that states no
    // type.
    return types.empty() ? Type::Normal : Type::Other;
}

// The data is a run of images, each a width, a height and then width·height pixels. A 16×16 image
// at index 0 has its 256 pixels from index 2, and the next image starts at 258. The widest one
// wins; of two equally wide, the first is kept. Empty data gives nullopt.
std::optional<WindowPixels> largestIcon(const std::vector<std::uint32_t>& data) {
    std::optional<WindowPixels> best;
    std::size_t at = 0;
    while (at + 2 <= data.size()) {
        const std::uint32_t width = data[at], height = data[at + 1];
        at += 2;
        // Stops instead of skipping: without a believable size there is no telling where the next
        // image starts. The side limit also bounds the memory one icon can claim, and the best
        // image so far is still returned.
        if (width == 0 || height == 0 || width > maximumIconSide || height > maximumIconSide) break;
        const std::size_t count = std::size_t{width} * height;
        // Compared with what remains rather than by adding to `at`. The loop condition keeps `at`
        // within the data, so the subtraction cannot wrap.
        if (count > data.size() - at) break;
        if (!best || static_cast<int>(width) > best->width) {
            WindowPixels icon;
            icon.width = static_cast<int>(width);
            icon.height = static_cast<int>(height);
            icon.bgra.resize(count * 4);
            for (std::size_t i = 0; i < count; ++i) {
                // ARGB, not premultiplied.
                const std::uint32_t argb = data[at + i];
                const std::uint32_t a = argb >> 24;
                const auto premultiplied = [a](std::uint32_t c) {
                    // Adding 127 rounds to the nearest value: colour 200 at alpha 128 is 25727 /
                    // 255 = 100. Alpha 255 leaves a colour as it was and alpha 0 makes it 0.
                    return static_cast<std::uint8_t>((c * a + 127) / 255);
                };
                // Blue goes first. The half transparent red 0x80ff0000 becomes the bytes 0, 0,
                // 128, 128.
                icon.bgra[i * 4 + 0] = premultiplied(argb & 0xff);
                icon.bgra[i * 4 + 1] = premultiplied((argb >> 8) & 0xff);
                icon.bgra[i * 4 + 2] = premultiplied((argb >> 16) & 0xff);
                icon.bgra[i * 4 + 3] = static_cast<std::uint8_t>(a);
            }
            best = std::move(icon);
        }
        // Moves past the pixels of a rejected image too, so that `at` is on the next header.
        at += count;
    }
    return best;
}

} // namespace

namespace {

// Fills all ListAtomCount entries of `atoms`, which the caller must provide. The requests go out
// together before the first reply is awaited, so the whole table costs about one round trip.
void internListAtoms(xcb_connection_t* c, xcb_atom_t* atoms) {
    xcb_intern_atom_cookie_t cookies[ListAtomCount];
    // The 0 asks the server to create names it does not have yet. A reader interns once and keeps
    // the numbers, so they must also hold for properties that first appear later.
    for (int i = 0; i < ListAtomCount; ++i)
        cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(listAtomNames[i])),
                                     listAtomNames[i]);
    for (int i = 0; i < ListAtomCount; ++i) {
        XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
        // A failed request leaves XCB_ATOM_NONE, which typeOf knows to pass over.
        atoms[i] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
}

// What a window says about itself, kept by a reader until an event says it may have changed.
struct KnownWindow {
    std::string title;
    std::string ownerName;
    // Stays 0 when the window does not tell its process.
    std::int64_t ownerPID = 0;
    WindowDescription::Type type = WindowDescription::Type::Normal;
    // From 0 to 1; a window without the opacity property is fully opaque.
    double opacity = 1.0;
    // False keeps the window in the cache but out of the returned list.
    bool viewable = false;
    // Set by takeEvents. Nothing resets it: the whole read that follows builds a new KnownWindow,
    // where it is false again.
    bool stale = false;
    // Its size, told by its configure events; where it lies is read on every pass, since moving a
    // window manager's frame tells the window nothing.
    int width = 0;
    int height = 0;
};
using KnownWindows = std::unordered_map<xcb_window_t, KnownWindow>;

// With `known`, a window already known (and not stale) costs one request, for where it lies; the
// others are read whole and, from then on, report their changes to this connection.
std::vector<WindowDescription> listWindowsOn(const XcbConnection* connection, const xcb_atom_t* atoms,
                                             const Rect& primaryX11Frame, KnownWindows* known) {
    xcb_connection_t* c = connection->get();
    const PropertyReply stackingReply(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, connection->root(), atoms[ClientListStacking],
                                                XCB_ATOM_WINDOW, 0, maximumListedWindows),
                               nullptr));
    // A missing or unreadable list gives no windows, and with a cache the cache is emptied too.
    std::vector<std::uint32_t> stacking = words(stackingReply, XCB_ATOM_WINDOW);
    // The list runs bottom to top.
    std::reverse(stacking.begin(), stacking.end());

    // Every request first, then every reply: one round trip for the whole list.
    struct Cookies {
        // Decides which cookies below are filled in. When it is false only `origin` holds a
        // request, and the reply loop must not touch the others.
        bool whole = true;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_property_cookie_t netName, wmName, wmClass, pid, type, opacity;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(stacking.size());
    for (xcb_window_t w : stacking) {
        Cookies k;
        // Without a cache `whole` keeps its default, so each window is read in full.
        if (known) {
            const auto it = known->find(w);
            k.whole = it == known->end() || it->second.stale;
            // Asked before the properties are read, so no change after the read goes unseen.
            if (it == known->end()) {
                // Property changes cover title, type and opacity; structure events cover mapping,
                // size and destruction. A stale window was asked about when it was first seen, so
                // it needs no second request. Should the window be gone already, the error arrives
                // among the events, where takeEvents ignores it.
                const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
            }
        }
        k.origin = xcb_translate_coordinates(c, w, connection->root(), 0, 0);
        if (k.whole) {
            k.geometry = xcb_get_geometry(c, w);
            k.attributes = xcb_get_window_attributes(c, w);
            // Both names are requested at once, although the second is just a fallback, because
            // waiting for the first would cost another round trip per window.
            k.netName = xcb_get_property(c, 0, w, atoms[WmName], atoms[Utf8String], 0, maximumTitleWords);
            k.wmName =
                xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, maximumTitleWords);
            k.wmClass = xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, maximumTitleWords);
            // One word is enough for a single number, here and for the opacity.
            k.pid = xcb_get_property(c, 0, w, atoms[WmPid], XCB_ATOM_CARDINAL, 0, 1);
            k.type = xcb_get_property(c, 0, w, atoms[WindowType], XCB_ATOM_ATOM, 0, 32);
            k.opacity = xcb_get_property(c, 0, w, atoms[WindowOpacity], XCB_ATOM_CARDINAL, 0, 1);
        }
        cookies.push_back(k);
    }
    const X11CoordinateSpace space(primaryX11Frame);
    std::vector<WindowDescription> windows;
    windows.reserve(stacking.size());
    // The next cache, built beside the old one, because entries of `known` are still read in this
    // loop.
    KnownWindows listed;
    // Entry i of `cookies` belongs to entry i of `stacking`. Replies are awaited in the order of
    // the requests.
    for (std::size_t i = 0; i < stacking.size(); ++i) {
        const Cookies& k = cookies[i];
        XcbReply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, k.origin, nullptr));
        KnownWindow window;
        if (k.whole) {
            // All replies of the window are collected before any is judged. Leaving the loop body
            // earlier would let the remaining ones pile up in the connection.
            XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, k.geometry, nullptr));
            XcbReply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, k.attributes, nullptr));
            PropertyReply netName(xcb_get_property_reply(c, k.netName, nullptr));
            PropertyReply wmName(xcb_get_property_reply(c, k.wmName, nullptr));
            PropertyReply wmClass(xcb_get_property_reply(c, k.wmClass, nullptr));
            PropertyReply pid(xcb_get_property_reply(c, k.pid, nullptr));
            PropertyReply type(xcb_get_property_reply(c, k.type, nullptr));
            PropertyReply opacity(xcb_get_property_reply(c, k.opacity, nullptr));
            // A window that vanished in between does not enter `listed` either, so the cache drops
            // it.
            if (!origin || !geometry || !attributes) continue;
            window.width = geometry->width;
            window.height = geometry->height;
            window.viewable = attributes->map_state == static_cast<std::uint8_t>(XCB_MAP_STATE_VIEWABLE);
            window.title = text(netName);
            // The UTF-8 name comes first; the older WM_NAME serves windows that set nothing else.
            if (window.title.empty()) window.title = text(wmName);
            window.ownerName = className(wmClass);
            if (const auto p = words(pid, XCB_ATOM_CARDINAL); p.size() == 1) window.ownerPID = p[0];
            window.type = typeOf(words(type, XCB_ATOM_ATOM), atoms);
            // The full 32-bit range maps to 0 through 1: 0xffffffff is 1.0 and 0x80000000 about
            // 0.5. A missing property leaves the default of 1.0.
            if (const auto o = words(opacity, XCB_ATOM_CARDINAL); o.size() == 1)
                window.opacity = o[0] / 4294967295.0;
        } else {
            if (!origin) continue;
            // The entry must exist: `whole` was false because the first loop found it, and nothing
            // changes `known` in between. It is copied, since the old cache is replaced as a whole
            // at the end.
            window = known->at(stacking[i]);
        }
        // A window that went while the list was read, or one that is not shown, is left out.
        if (window.viewable) {
            WindowDescription d;
            d.windowID = stacking[i];
            d.title = window.title;
            d.ownerName = window.ownerName;
            d.ownerPID = window.ownerPID;
            d.type = window.type;
            d.opacity = window.opacity;
            // The position is from this pass, while the size of a cached window is the last one
            // read or reported by an event.
            d.x11Frame = Rect(origin->dst_x, origin->dst_y, window.width, window.height);
            d.frame = space.fromX11(d.x11Frame);
            windows.push_back(std::move(d));
        }
        // Windows that are not shown are kept as well. Their map event then marks them stale, and
        // the next pass reads them again and lists them.
        if (known) listed.emplace(stacking[i], std::move(window));
    }
    // Windows that left the list are forgotten; should they come back, they are read whole.
    if (known) *known = std::move(listed);
    return windows;
}

// Declared ahead because desktopSnapshot needs it before its definition further down.
std::vector<std::pair<std::uint32_t, std::string>> screenNamesOn(const XcbConnection* connection);

// One MIT-SHM segment attached to the server, as large as the root window.
struct SharedImageMemory {
    // Must outlive this object, since the destructor still sends a request over it.
    xcb_connection_t* connection = nullptr;
    // Zero until the server has attached the segment, which tells the destructor whether there is
    // anything to detach.
    xcb_shm_seg_t segment = 0;
    std::uint8_t* memory = nullptr;
    // Fixed when the segment is made. Larger pictures, for instance after the screen has grown,
    // take the path without shared memory.
    std::size_t capacityBytes = 0;

    ~SharedImageMemory() {
        if (segment) {
            // Requests wait in a buffer, so the flush is what hands the detach to the server.
            xcb_shm_detach(connection, segment);
            xcb_flush(connection);
        }
        if (memory) shmdt(memory);
    }
    // Null when the server has no MIT-SHM or cannot reach our memory (a remote display).
    static std::unique_ptr<SharedImageMemory> attach(const XcbConnection& connection) {
        xcb_connection_t* c = connection.get();
        // This reply belongs to the connection's cache and must not be freed, hence the plain
        // pointer.
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
        if (!shm || !shm->present) return nullptr;
        auto shared = std::make_unique<SharedImageMemory>();
        shared->connection = c;
        // Four bytes per pixel: a root of 1920×1080 needs 8,294,400 bytes.
        shared->capacityBytes =
            std::size_t{connection.screen()->width_in_pixels} * connection.screen()->height_in_pixels * 4;
        const int id = shmget(IPC_PRIVATE, shared->capacityBytes, IPC_CREAT | 0600);
        if (id < 0) return nullptr;
        void* address = shmat(id, nullptr, 0);
        // shmat reports failure with -1, not null. No mapping exists then, so the segment has to
        // be removed by hand or it would stay in the system.
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return nullptr;
        }
        // From here on the destructor unmaps the memory, also on the failure return below.
        shared->memory = static_cast<std::uint8_t*>(address);
        const xcb_shm_seg_t segment = xcb_generate_id(c);
        // Waits for the server's answer. It must have attached the segment before the id is
        // removed below, and an error here is how a server that cannot reach the memory shows
        // itself.
        XcbReply<xcb_generic_error_t> error(
            xcb_request_check(c, xcb_shm_attach_checked(c, segment, static_cast<std::uint32_t>(id), 0)));
        // Removed now, so the segment goes with the last mapping even if the program dies.
        shmctl(id, IPC_RMID, nullptr);
        if (error) return nullptr;
        // Set after success only, so a refused segment is never detached.
        shared->segment = segment;
        return shared;
    }
};

// 32-bit Z pixmap rows are packed (width·4 bytes); what a window shows is opaque, whatever the
// fourth byte holds.
void copyOpaque(const std::uint8_t* source, std::size_t pixelCount, std::vector<std::uint8_t>& into) {
    // Reuses the storage of `into` when it is large enough, so a caller that keeps its buffer
    // avoids a new allocation per picture.
    into.resize(pixelCount * 4);
    std::uint8_t* target = into.data();
    for (std::size_t i = 0; i < pixelCount; ++i) {
        // Copied through a local variable because the source is a plain byte pointer with no
        // promise of alignment.
        std::uint32_t pixel;
        std::memcpy(&pixel, source + i * 4, 4);
        // On a little-endian machine the top byte is the fourth one in memory, the alpha of BGRA:
        // 0x00336699 becomes 0xff336699.
        pixel |= 0xff000000u;
        std::memcpy(target + i * 4, &pixel, 4);
    }
}

// The part of the window on the root window: pixels may only be read from there.
Status readWindowPixels(const XcbConnection& connection, std::uint32_t window,
                        const SharedImageMemory* shared, WindowPixels& into) {
    xcb_connection_t* c = connection.get();
    // Both requests are sent before either reply is awaited, which saves a round trip.
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c, window);
    const xcb_translate_coordinates_cookie_t originCookie =
        xcb_translate_coordinates(c, window, connection.root(), 0, 0);
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, originCookie, nullptr));
    if (!geometry || !origin) return fail("The window has gone.");
    // Other depths do not come as four bytes of colour per pixel, which copyOpaque relies on.
    if (geometry->depth != 24 && geometry->depth != 32)
        return fail("The window's colour depth cannot be read.");
    const xcb_screen_t* screen = connection.screen();
    // The server refuses a rectangle that reaches beyond the root window, so it is clipped first.
    // A window of 800×600 at (-100, 50) on a 1920×1080 root leaves 700×600 at (0, 50).
    const Rect onRoot = Rect(origin->dst_x, origin->dst_y, geometry->width, geometry->height)
                            .intersection(Rect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    if (onRoot.isEmpty()) return fail("The window is not on the screen.");
    // Image requests count from the window's own corner, so the clipped corner is moved back: in
    // that example x is 0 - (-100) = 100 and y is 50 - 50 = 0.
    const auto x = static_cast<std::int16_t>(onRoot.minX() - origin->dst_x);
    const auto y = static_cast<std::int16_t>(onRoot.minY() - origin->dst_y);
    const auto width = static_cast<std::uint16_t>(onRoot.width());
    const auto height = static_cast<std::uint16_t>(onRoot.height());
    const std::size_t pixelCount = std::size_t{width} * height;
    // Falls back to sending the pixels over the connection when there is no segment or the picture
    // would not fit in it.
    if (shared && pixelCount * 4 <= shared->capacityBytes) {
        xcb_generic_error_t* error = nullptr;
        // The server writes from offset 0 of the segment before it replies. The next read
        // overwrites it, so the pixels must be copied out before another picture is requested.
        XcbReply<xcb_shm_get_image_reply_t> image(xcb_shm_get_image_reply(
            c,
            xcb_shm_get_image(c, window, x, y, width, height, ~0u,
                              static_cast<std::uint8_t>(XCB_IMAGE_FORMAT_Z_PIXMAP), shared->segment, 0),
            &error));
        // The kind of error makes no difference, as the null reply already tells of the failure.
        // Freeing a null pointer is harmless.
        std::free(error);
        if (!image) return fail("The window has gone or is not shown.");
        // Fewer than four bytes per pixel means another layout, and copying would then take in
        // bytes that are not part of this picture.
        if (image->size < pixelCount * 4) return fail("The window's picture has an unexpected layout.");
        copyOpaque(shared->memory, pixelCount, into.bgra);
    } else {
        xcb_generic_error_t* error = nullptr;
        XcbReply<xcb_get_image_reply_t> image(xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, width, height, ~0u), &error));
        std::free(error);
        if (!image) return fail("The window has gone or is not shown.");
        // Here the length check also keeps copyOpaque from reading past the end of the reply.
        if (static_cast<std::size_t>(xcb_get_image_data_length(image.get())) < pixelCount * 4)
            return fail("The window's picture has an unexpected layout.");
        copyOpaque(xcb_get_image_data(image.get()), pixelCount, into.bgra);
    }
    // The size is that of the clipped part, which may be smaller than the window. It is written
    // after success, so a failed read leaves `into` as it was.
    into.width = width;
    into.height = height;
    return {};
}

// Whether the server keeps windows' pictures off the screen on request (Composite 0.2 or later).
bool serverHasComposite(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* composite = xcb_get_extension_data(c, &xcb_composite_id);
    if (!composite || !composite->present) return false;
    // Tells the server that this client speaks 0.4; the reply holds the version to be used.
    XcbReply<xcb_composite_query_version_reply_t> version(
        xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
    // Naming a window's pixmap came with 0.2. So 0.1 is refused, while 0.4 passes, as does 1.0
    // through its major number.
    return version && (version->major_version > 0 || version->minor_version >= 2);
}

// The whole picture of a window that the server keeps off the screen (redirected): what covers
// it or lies off the screen is not in it.
Status readRedirectedWindowPixels(const XcbConnection& connection, std::uint32_t window,
                                  const SharedImageMemory* shared, WindowPixels& into) {
    xcb_connection_t* c = connection.get();
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry) return fail("The window has gone.");
    if (geometry->depth != 24 && geometry->depth != 32)
        return fail("The window's colour depth cannot be read.");
    if (geometry->width == 0 || geometry->height == 0) return fail("The window has no size.");
    // A pixmap names the storage the window has now, and a resized or remapped window gets new
    // storage. That is why the name is made for each read and not kept.
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    // The request fails for a window that is not redirected or not viewable. Waiting for the
    // answer keeps the image request below from using a name that was never made.
    if (xcb_generic_error_t* error =
            xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window, pixmap))) {
        std::free(error);
        return fail("The window is not shown.");
    }
    const std::uint16_t width = geometry->width;
    const std::uint16_t height = geometry->height;
    const std::size_t pixelCount = std::size_t{width} * height;
    // Holds the outcome instead of returning at once, so that each path below reaches the release
    // of the pixmap.
    Status read;
    if (shared && pixelCount * 4 <= shared->capacityBytes) {
        xcb_generic_error_t* error = nullptr;
        XcbReply<xcb_shm_get_image_reply_t> image(xcb_shm_get_image_reply(
            c,
            xcb_shm_get_image(c, pixmap, 0, 0, width, height, ~0u,
                              static_cast<std::uint8_t>(XCB_IMAGE_FORMAT_Z_PIXMAP), shared->segment, 0),
            &error));
        std::free(error);
        if (!image)
            read = fail("The window's picture cannot be read.");
        else if (image->size < pixelCount * 4)
            read = fail("The window's picture has an unexpected layout.");
        else
            copyOpaque(shared->memory, pixelCount, into.bgra);
    } else {
        xcb_generic_error_t* error = nullptr;
        XcbReply<xcb_get_image_reply_t> image(xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, width, height, ~0u), &error));
        std::free(error);
        if (!image)
            read = fail("The window's picture cannot be read.");
        else if (static_cast<std::size_t>(xcb_get_image_data_length(image.get())) < pixelCount * 4)
            read = fail("The window's picture has an unexpected layout.");
        else
            copyOpaque(xcb_get_image_data(image.get()), pixelCount, into.bgra);
    }
    // Gives up this name for the picture; the window's own storage stays with the server.
    xcb_free_pixmap(c, pixmap);
    if (!read) return read;
    into.width = width;
    into.height = height;
    return {};
}

} // namespace

struct WindowListReader::Impl {
    // Declared before `shared` on purpose: members are destroyed in reverse, so the segment is
    // detached while the connection is still open.
    std::unique_ptr<XcbConnection> connection;
    xcb_atom_t atoms[ListAtomCount] = {};
    // The frame against which window positions are converted, kept between passes and read again
    // when the root window changes size.
    Rect primaryX11Frame;
    bool screensChanged = false;
    // Replaced after each listing by the windows found in it; takeEvents edits it between
    // listings.
    KnownWindows known;
    // Null when no segment could be attached, which the picture readers accept.
    std::unique_ptr<SharedImageMemory> shared;
    bool composite = false;
    // Windows the server keeps off the screen for this connection; it lets them go when the
    // connection closes.
    std::unordered_set<std::uint32_t> redirected;

    void readScreens() {
        const std::vector<ScreenDescription> screens = connection->screens();
        // The first screen is taken as the primary one. With no screens at all an empty frame
        // takes its place.
        primaryX11Frame = screens.empty() ? Rect() : screens.front().x11Frame;
        screensChanged = false;
    }

    // What happened since the last pass: changed windows are read whole again next time.
    void takeEvents() {
        xcb_connection_t* c = connection->get();
        // Polling does not wait, so the loop ends as soon as nothing is pending.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // Takes ownership of the event for this turn of the loop; the raw pointer is still
            // used below.
            const XcbReply<xcb_generic_event_t> owned(event);
            const auto stale = [&](xcb_window_t w) {
                // Windows not in the cache need no mark, as they are read whole anyway.
                if (const auto it = known.find(w); it != known.end()) it->second.stale = true;
            };
            // The top bit marks events sent by another client and is masked off: 0x9c becomes
            // 0x1c, a property change. Window managers send configure events this way. An error
            // has type 0 and ends in the default case.
            switch (event->response_type & 0x7f) {
            case XCB_PROPERTY_NOTIFY:
                stale(reinterpret_cast<xcb_property_notify_event_t*>(event)->window);
                break;
            case XCB_MAP_NOTIFY:
                stale(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
                break;
            case XCB_UNMAP_NOTIFY:
                stale(reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window);
                break;
            case XCB_DESTROY_NOTIFY:
                // The server may give the number to a new window later. Left in either collection,
                // that window would be taken for one already read or already redirected.
                known.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
                redirected.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
                break;
            case XCB_CONFIGURE_NOTIFY: {
                const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                if (configure->window == connection->root()) {
                    screensChanged = true;
                } else if (const auto it = known.find(configure->window); it != known.end()) {
                    // The event carries the new size, so the entry is brought up to date without a
                    // whole read.
                    it->second.width = configure->width;
                    it->second.height = configure->height;
                }
                break;
            }
            default:
                break; // errors of windows that went meanwhile, among others
            }
        }
    }
};

WindowListReader::WindowListReader(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

// Defined here, where Impl is complete, since unique_ptr needs the full type to delete it.
WindowListReader::~WindowListReader() = default;

Result<std::unique_ptr<WindowListReader>> WindowListReader::open(const char* displayName) {
    auto impl = std::make_unique<Impl>();
    std::string error;
    impl->connection = XcbConnection::open(displayName, error);
    if (!impl->connection) return fail(error);
    xcb_connection_t* c = impl->connection->get();
    internListAtoms(c, impl->atoms);
    // A changed screen size shows as the root window's new size.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Asked before the screens are read, so a change right after the read still sets
    // screensChanged.
    xcb_change_window_attributes(c, impl->connection->root(), XCB_CW_EVENT_MASK, &mask);
    impl->readScreens();
    // Failure here is not an error of open: without a segment, pictures are sent over the
    // connection.
    impl->shared = SharedImageMemory::attach(*impl->connection);
    impl->composite = serverHasComposite(c);
    return std::unique_ptr<WindowListReader>(new WindowListReader(std::move(impl)));
}

Result<std::vector<WindowDescription>> WindowListReader::listWindows() {
    Impl& impl = *impl_;
    // On a broken connection every reply is null, which would look like a display without windows.
    if (impl.connection->hasError()) return fail("The connection to the X display was lost.");
    // Events go first because they decide which entries are stale and whether the screens must be
    // read again. Those that arrive during the listing wait for the next call.
    impl.takeEvents();
    if (impl.screensChanged) impl.readScreens();
    return listWindowsOn(impl.connection.get(), impl.atoms, impl.primaryX11Frame, &impl.known);
}

// The first call for a window normally fails on a server with Composite: it starts the redirection
// and reports that the picture is not ready. Callers should ask again; later calls read the
// off-screen picture and give the whole window even where it is covered.
Status WindowListReader::windowImage(std::uint32_t window, WindowPixels& pixels) {
    Impl& impl = *impl_;
    if (impl.connection->hasError()) return fail("The connection to the X display was lost.");
    if (impl.composite) {
        xcb_connection_t* c = impl.connection->get();
        if (!impl.redirected.contains(window)) {
            // Automatic redirection leaves it to the server to go on painting the window on the
            // screen, so the user sees no difference.
            xcb_generic_error_t* error = xcb_request_check(
                c, xcb_composite_redirect_window_checked(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
            if (!error) {
                impl.redirected.insert(window);
                // The server starts the off-screen picture from what the screen shows there, covers
                // included, and asks the window to draw itself again: read it next time.
                return fail("The window's picture is not ready yet.");
            }
            // A refused redirection is not remembered, so the next call tries it again.
            std::free(error);
        } else if (readRedirectedWindowPixels(*impl.connection, window, impl.shared.get(), pixels)) {
            return {};
        }
    }
    // Reached without Composite, after a refused redirection, or when the off-screen picture could
    // not be read. This picture is limited to the part on the root window and may show what covers
    // it.
    return readWindowPixels(*impl.connection, window, impl.shared.get(), pixels);
}

Result<std::vector<WindowDescription>> listWindows(const char* displayName) {
    std::string error;
    auto connection = XcbConnection::open(displayName, error);
    if (!connection) return fail(error);
    xcb_atom_t atoms[ListAtomCount];
    internListAtoms(connection->get(), atoms);
    const std::vector<ScreenDescription> screens = connection->screens();
    // Passing no cache means that each window is read whole and no events are selected on this
    // short-lived connection.
    return listWindowsOn(connection.get(), atoms, screens.empty() ? Rect() : screens.front().x11Frame,
                         nullptr);
}

Result<DesktopSnapshot> desktopSnapshot(const char* displayName) {
    std::string error;
    auto connection = XcbConnection::open(displayName, error);
    if (!connection) return fail(error);
    xcb_atom_t atoms[ListAtomCount];
    internListAtoms(connection->get(), atoms);
    // Screens, names and windows come over the same connection, and the window frames are
    // converted with the first of the very screens returned beside them.
    DesktopSnapshot snapshot;
    snapshot.screens = connection->screens();
    snapshot.screenNames = screenNamesOn(connection.get());
    snapshot.windows =
        listWindowsOn(connection.get(), atoms,
                      snapshot.screens.empty() ? Rect() : snapshot.screens.front().x11Frame, nullptr);
    return snapshot;
}

Result<WindowPixels> windowImage(std::uint32_t window, const char* displayName) {
    std::string error;
    auto connection = XcbConnection::open(displayName, error);
    if (!connection) return fail(error);
    WindowPixels pixels;
    // Works without shared memory or redirection, so the result is the part on the root window,
    // possibly with other windows over it.
    if (Status read = readWindowPixels(*connection, window, nullptr, pixels); !read)
        return fail(read.error());
    return pixels;
}

std::vector<std::optional<WindowPixels>> windowImages(const std::vector<std::uint32_t>& windows,
                                                      const char* displayName) {
    std::string error;
    auto connection = XcbConnection::open(displayName, error);
    // With no display the result has no entries at all, unlike the case below with one nullopt per
    // window. Check its size before indexing it by window.
    if (!connection) return {};
    xcb_connection_t* c = connection->get();
    std::vector<std::optional<WindowPixels>> pictures(windows.size());
    if (connection->screen()->root_depth != 24 && connection->screen()->root_depth != 32) return pictures;
    std::vector<xcb_get_geometry_cookie_t> geometryCookies;
    geometryCookies.reserve(windows.size());
    // The work runs in three passes: ask for all sizes, take each size and ask for its picture,
    // then take the pictures. The waiting stays near two round trips however many windows there
    // are.
    for (std::uint32_t w : windows)
        geometryCookies.push_back(xcb_get_geometry(c, w));
    std::vector<std::optional<xcb_get_image_cookie_t>> imageCookies(windows.size());
    std::vector<std::pair<int, int>> sizes(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookies[i], nullptr));
        if (!geometry) continue;
        // Kept for the last pass, because the image reply does not tell its width and height.
        sizes[i] = {geometry->width, geometry->height};
        // Asks for the full window without clipping, unlike readWindowPixels. The server refuses
        // one that is partly off the screen or not viewable, and its entry stays nullopt.
        imageCookies[i] = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, windows[i], 0, 0, geometry->width,
                                        geometry->height, ~0u);
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (!imageCookies[i]) continue;
        xcb_generic_error_t* imageError = nullptr;
        XcbReply<xcb_get_image_reply_t> image(xcb_get_image_reply(c, *imageCookies[i], &imageError));
        std::free(imageError);
        if (!image) continue;
        WindowPixels pixels;
        pixels.width = sizes[i].first;
        pixels.height = sizes[i].second;
        // The sides are widened before multiplying, so the product is not computed in int. A
        // 800×600 window needs 1,920,000 bytes.
        const std::size_t expected = std::size_t(pixels.width) * std::size_t(pixels.height) * 4;
        if (static_cast<std::size_t>(xcb_get_image_data_length(image.get())) < expected) continue;
        copyOpaque(xcb_get_image_data(image.get()), expected / 4, pixels.bgra);
        // Results keep the places of the request: pictures[i] belongs to windows[i], and failed
        // ones stay nullopt.
        pictures[i] = std::move(pixels);
    }
    return pictures;
}

std::optional<WindowPixels> windowIcon(std::uint32_t window, const char* displayName) {
    std::string error;
    auto connection = XcbConnection::open(displayName, error);
    if (!connection) return std::nullopt;
    xcb_connection_t* c = connection->get();
    const xcb_atom_t icon = internAtom(c, "_NET_WM_ICON", true);
    if (icon == XCB_ATOM_NONE) return std::nullopt;
    const PropertyReply reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, icon, XCB_ATOM_CARDINAL, 0, maximumIconWords), nullptr));
    // A window without an icon yields no words, and largestIcon turns that into nullopt.
    return largestIcon(words(reply, XCB_ATOM_CARDINAL));
}

// Reads the 128-byte base block alone; bytes after it are ignored. Null, short or foreign data
// gives nullopt, as does a block without a usable name.
std::optional<std::string> monitorNameFromEdid(const std::uint8_t* edid, std::size_t length) {
    constexpr std::uint8_t header[] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
    if (!edid || length < 128 || std::memcmp(edid, header, sizeof header) != 0) return std::nullopt;
    // Four 18-byte descriptors; the one tagged 0xFC holds up to 13 characters ended by a line feed.
    for (std::size_t offset : {54u, 72u, 90u, 108u}) {
        const std::uint8_t* d = edid + offset;
        // Two zero bytes at the start set a text descriptor apart from a timing, which begins with
        // its pixel clock. The last descriptor ends at 108 + 18 = 126, inside the checked 128
        // bytes.
        if (d[0] != 0 || d[1] != 0 || d[3] != 0xfc) continue;
        std::string name;
        // Bytes 5 to 17 are the 13 characters. "PANEL 24" followed by 0x0a and padding stops at
        // the line feed.
        for (int i = 5; i < 18 && d[i] != 0x0a && d[i] != 0; ++i)
            name += static_cast<char>(d[i]);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        // A name of nothing but spaces is empty by now, and the search goes on with the next
        // descriptor.
        if (!name.empty()) return name;
    }
    return std::nullopt;
}

namespace {

// Gives pairs of a monitor's name atom and its readable name. Monitors without a usable EDID are
// left out, so the result can be shorter than the list of screens. Any missing requirement ends in
// an empty list, not an error.
std::vector<std::pair<std::uint32_t, std::string>> screenNamesOn(const XcbConnection* connection) {
    std::vector<std::pair<std::uint32_t, std::string>> names;
    xcb_connection_t* c = connection->get();
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (!randr || !randr->present) return names;
    XcbReply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    // The monitor list exists from RandR 1.5 on: 1.4 is turned away, and a higher major version
    // passes whatever its minor number.
    if (!version || (version->major_version == 1 && version->minor_version < 5)) return names;
    // The 1 asks for active monitors only.
    XcbReply<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, connection->root(), 1), nullptr));
    if (!monitors) return names;
    const xcb_atom_t edidAtom = internAtom(c, "EDID", true);
    if (edidAtom == XCB_ATOM_NONE) return names;
    for (auto mi = xcb_randr_get_monitors_monitors_iterator(monitors.get()); mi.rem;
         xcb_randr_monitor_info_next(&mi)) {
        const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(mi.data);
        const int count = xcb_randr_monitor_info_outputs_length(mi.data);
        // A monitor may span several outputs; the first with a readable name speaks for all of
        // them.
        for (int i = 0; i < count; ++i) {
            // The length is again in 32-bit units, so up to 512 bytes are read, more than the 128
            // the name needs.
            XcbReply<xcb_randr_get_output_property_reply_t> property(xcb_randr_get_output_property_reply(
                c, xcb_randr_get_output_property(c, outputs[i], edidAtom, XCB_ATOM_INTEGER, 0, 128, 0, 0),
                nullptr));
            if (!property || property->format != 8) continue;
            const int length = xcb_randr_get_output_property_data_length(property.get());
            if (auto name = monitorNameFromEdid(xcb_randr_get_output_property_data(property.get()),
                                                static_cast<std::size_t>(std::max(length, 0)))) {
                // The number is the atom of the monitor's name, and it is what
                // screenNameForDisplay compares with its displayID.
                names.emplace_back(mi.data->name, *name);
                break;
            }
        }
    }
    return names;
}

} // namespace

std::vector<std::pair<std::uint32_t, std::string>> screenNamesForDisplays(const char* displayName) {
    std::string error;
    auto connection = XcbConnection::open(displayName, error);
    // No display looks the same to the caller as a display without names.
    if (!connection) return {};
    return screenNamesOn(connection.get());
}

std::optional<std::string> screenNameForDisplay(std::uint32_t displayID, const char* displayName) {
    // Reads the names of all monitors over a new connection on each call. To look up several, call
    // screenNamesForDisplays once.
    for (auto& [id, name] : screenNamesForDisplays(displayName))
        if (id == displayID) return name;
    return std::nullopt;
}

} // namespace vtl
