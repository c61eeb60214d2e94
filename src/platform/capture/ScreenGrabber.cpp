/*
 * Copies screen areas out of the X server through one shared memory segment that both sides have
 * mapped. create() sets up the connection, the segment and the screen list, and on a failure there
 * Impl releases what was already obtained. A grab converts each area to root pixels, has the
 * server write the areas one behind another into the segment, waits for all answers and then
 * copies each area into a surface of its own. The next grab writes from the segment's start again,
 * so grabs must not overlap in time.
 */
#include "platform/capture/ScreenGrabber.h"

#include "platform/capture/XcbConnection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

namespace vtl {

struct ScreenGrabber::Impl {
    std::unique_ptr<XcbConnection> connection;
    xcb_shm_seg_t segment = 0;
    std::uint8_t* memory = nullptr;
    std::size_t capacityBytes = 0;
    std::vector<ScreenDescription> screens;

    // The server's side is detached before ours is unmapped. Both fields stay zero or null until
    // their step in create() succeeded, so a half-built Impl releases only what it holds.
    ~Impl() {
        if (connection && segment) {
            xcb_shm_detach(connection->get(), segment);
            xcb_flush(connection->get());
        }
        if (memory) shmdt(memory);
    }
};

ScreenGrabber::ScreenGrabber(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

ScreenGrabber::~ScreenGrabber() = default;

Result<std::unique_ptr<ScreenGrabber>> ScreenGrabber::create(const char* displayName) {
    auto impl = std::make_unique<Impl>();
    std::string error;
    impl->connection = XcbConnection::open(displayName, error);
    if (!impl->connection) return fail(error);
    xcb_connection_t* c = impl->connection->get();
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (!shm || !shm->present)
        return fail("The X display has no MIT-SHM extension, which screen grabs need.");
    const xcb_screen_t* root = impl->connection->screen();
    if (root->root_depth != 24 && root->root_depth != 32)
        return fail("The X display's pixels are not 32-bit colour, which screen grabs need.");
    // Four bytes a pixel for the whole root: 1920 by 1080 takes 8,294,400 bytes.
    impl->capacityBytes = std::size_t{root->width_in_pixels} * root->height_in_pixels * 4;
    const int id = shmget(IPC_PRIVATE, impl->capacityBytes, IPC_CREAT | 0600);
    if (id < 0) return fail("Cannot create shared memory for screen grabs.");
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        // No mapping exists yet that would take the segment along, so it is removed by hand.
        shmctl(id, IPC_RMID, nullptr);
        return fail("Cannot map shared memory for screen grabs.");
    }
    impl->memory = static_cast<std::uint8_t*>(address);
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    // The checked attach waits for the server's answer, so the server has its mapping before the
    // segment is marked for removal below.
    XcbReply<xcb_generic_error_t> attachError(
        xcb_request_check(c, xcb_shm_attach_checked(c, segment, static_cast<std::uint32_t>(id), 0)));
    // Removed now, so the segment goes with the last mapping even if the program dies.
    shmctl(id, IPC_RMID, nullptr);
    if (attachError) return fail("The X server cannot attach shared memory (MIT-SHM needs a local display).");
    impl->segment = segment;
    impl->screens = impl->connection->screens();
    return std::unique_ptr<ScreenGrabber>(new ScreenGrabber(std::move(impl)));
}

// Asked anew at each call, so a manager that starts or quits later is noticed.
bool ScreenGrabber::compositingManagerRuns() const {
    xcb_connection_t* c = impl_->connection->get();
    const xcb_atom_t selection = internAtom(c, "_NET_WM_CM_S0", true);
    if (selection == XCB_ATOM_NONE) return false;
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

// The rectangle's top edge becomes its distance from the display's top. On a 1920 by 1080 display
// at root (1920, 0), the rect (10, 20, 100, 50) has its top at 70 and lands at (1930, 1010) with
// its size unchanged.
Rect ScreenGrabber::rootPixelsOfDisplayRect(const Rect& x11Frame, const Rect& rect) {
    const Rect display(0, 0, x11Frame.width(), x11Frame.height());
    const Rect inside = rect.integral().intersection(display);
    if (inside.isEmpty()) return Rect();
    return Rect(x11Frame.minX() + inside.minX(), x11Frame.minY() + (x11Frame.height() - inside.maxY()),
                inside.width(), inside.height());
}

// The list form gives a null picture for an area outside the display; with a single area that
// becomes an error.
Result<std::shared_ptr<CaptureSurface>> ScreenGrabber::grab(std::uint32_t displayID, const Rect& rect) {
    Result<std::vector<std::shared_ptr<CaptureSurface>>> pictures = grab(displayID, std::vector<Rect>{rect});
    if (!pictures) return fail(pictures.error());
    if (!pictures->front()) return fail("The area to grab lies outside its display.");
    return pictures->front();
}

Result<std::vector<std::shared_ptr<CaptureSurface>>> ScreenGrabber::grab(std::uint32_t displayID,
                                                                         const std::vector<Rect>& rects) {
    Impl& impl = *impl_;
    auto screen = std::find_if(impl.screens.begin(), impl.screens.end(),
                               [&](const ScreenDescription& s) { return s.displayID == displayID; });
    if (screen == impl.screens.end()) {
        // Displays come and go: read them again before giving up.
        impl.screens = impl.connection->screens();
        screen = std::find_if(impl.screens.begin(), impl.screens.end(),
                              [&](const ScreenDescription& s) { return s.displayID == displayID; });
        if (screen == impl.screens.end()) return fail("The display to grab no longer exists.");
    }
    struct Request {
        // Position in rects; skipped areas make the request list shorter than the picture list.
        std::size_t index;
        std::uint32_t width, height;
        std::size_t offsetBytes;
        xcb_shm_get_image_cookie_t cookie;
    };
    std::vector<Request> requests;
    // Starts as all null, so areas outside the display keep their place.
    std::vector<std::shared_ptr<CaptureSurface>> pictures(rects.size());
    xcb_connection_t* c = impl.connection->get();
    std::size_t usedBytes = 0;
    // All requests go out before the first reply is awaited: one round trip for every part.
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Rect area = rootPixelsOfDisplayRect(screen->x11Frame, rects[i]);
        if (area.isEmpty()) continue;
        const auto width = static_cast<std::uint32_t>(area.width());
        const auto height = static_cast<std::uint32_t>(area.height());
        const std::size_t bytes = std::size_t{width} * height * 4;
        // The areas share the segment, so their sizes add up, and overlapping ones count twice.
        if (usedBytes + bytes > impl.capacityBytes)
            return fail("The areas to grab are larger than the screen.");
        requests.push_back(
            Request{i, width, height, usedBytes,
                    xcb_shm_get_image(c, impl.connection->root(), static_cast<std::int16_t>(area.minX()),
                                      static_cast<std::int16_t>(area.minY()),
                                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                                      ~0u, static_cast<std::uint8_t>(XCB_IMAGE_FORMAT_Z_PIXMAP), impl.segment,
                                      static_cast<std::uint32_t>(usedBytes))});
        usedBytes += bytes;
    }
    bool answered = true;
    // Every reply is taken even after one failed, so none stays queued on the connection.
    for (const Request& request : requests) {
        xcb_generic_error_t* error = nullptr;
        XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c, request.cookie, &error));
        std::free(error);
        if (!reply) answered = false;
    }
    if (!answered) return fail("The X server did not hand over the screen's pixels.");
    // The pixels are in the segment once the replies have arrived, so copying starts only here.
    for (const Request& request : requests) {
        auto surface = std::make_shared<CaptureSurface>(request.width, request.height);
        const std::size_t rowBytes = std::size_t{request.width} * 4;
        const std::uint8_t* source = impl.memory + request.offsetBytes;
        // Rows lie packed in the segment while the surface has its own stride, so they are copied
        // one at a time.
        for (std::uint32_t row = 0; row < request.height; ++row)
            std::memcpy(surface->baseAddress() + row * surface->bytesPerRow(), source + row * rowBytes,
                        rowBytes);
        pictures[request.index] = std::move(surface);
    }
    return pictures;
}

} // namespace vtl
