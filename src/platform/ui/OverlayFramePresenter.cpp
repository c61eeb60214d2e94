/*
 * Puts drawn frames on an X child window through shared memory, without waiting for the server to
 * read them. nextFrame collects the server's reports, picks an image that is neither being read
 * nor the last shown, and remembers its index; present takes that index, places the window and
 * queues the put. The image stays marked as the server's until a later takeEvents meets its
 * completion event. A present without a successful nextFrame before it does nothing. One mutex
 * guards all state but the widget reference, and once `failed` is set by giveUp or a failed
 * connect, it stays set.
 */
#include "platform/ui/OverlayFramePresenter.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/ThreadAnnotations.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <utility>
#include <vector>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace vtl {

namespace {

// One frame on the screen (kept for the widget's own paint), up to two being read by the server,
// one being drawn: a server that falls further behind than that drops frames instead of holding
// up the drawing. A frame that took long to draw is then not held back by the one before it.
constexpr std::size_t overlayImageCount = 4;

// xcb hands out replies and errors as malloc'ed memory, so they must go back through free, not
// delete.
template <class T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// Whether windows of this depth and visual take our premultiplied 32-bit pixels byte for byte.
bool takesNativePixels(const xcb_setup_t* setup, std::uint8_t depth, xcb_visualid_t visual) {
    // present names depth 24 outright in its put, so a window of any other depth is refused, a
    // 32-bit one with alpha included.
    if (depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    // Depth counts the bits that matter, bits_per_pixel those stored: a server may pack depth 24
    // into three bytes, which would not fit the images' rows of width * 4 bytes.
    bool thirtyTwoBits = false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
        if (formats.data->depth == 24) thirtyTwoBits = formats.data->bits_per_pixel == 32;
    if (!thirtyTwoBits) return false;
    // The masks must match where QImage keeps its colours: in the pixel 0xff336699 the red mask
    // 0xff0000 picks out 0x33, green 0x66 and blue 0x99, and the alpha byte on top falls outside
    // all three.
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens))
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
             xcb_depth_next(&depths)) {
            if (depths.data->depth != 24) continue;
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                 xcb_visualtype_next(&visuals))
                if (visuals.data->visual_id == visual)
                    return visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                           visuals.data->red_mask == 0xff0000 && visuals.data->green_mask == 0xff00 &&
                           visuals.data->blue_mask == 0xff;
        }
    return false;
}

} // namespace

struct OverlayFramePresenter::Impl {
    // One shared memory segment seen from both sides: `address` is our mapping, `segment` the
    // server's name for its own. `image` is only a view of `address` and owns no pixels, so it
    // must be dropped before the mapping goes. A zero `segment` means the server has nothing to
    // detach.
    struct SharedImage {
        int shmid = -1;
        void* address = nullptr;
        xcb_shm_seg_t segment = 0;
        QImage image;
        // Put and not yet reported complete: the server may still read it.
        bool withServer = false;
    };

    explicit Impl(QWidget& w)
        : widget(w) {}

    // Images and window are released while the connection still stands, since both need requests
    // on it. Without a connection neither was ever made.
    ~Impl() {
        MutexLock lock(mutex);
        if (!connection) return;
        releaseImages();
        if (window) xcb_destroy_window(connection, window);
        xcb_disconnect(connection);
    }

    bool connect() VTL_REQUIRES(mutex) {
        if (connection || failed) return !failed;
        // Set first and cleared only at the very end, so each early return below leaves the
        // failure in place and later calls answer false without trying again.
        failed = true;
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
        connection = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even when it fails, and that object has to be disconnected
        // too.
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
            return false;
        }
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
        if (!shm || !shm->present) {
            xcb_disconnect(connection);
            connection = nullptr;
            return false;
        }
        // The server assigns extension event numbers at run time, so the code to compare with is a
        // base plus an offset: a first_event of 65 with the offset 0 gives 65.
        completionEvent = std::uint8_t(shm->first_event + XCB_SHM_COMPLETION);
        failed = false;
        return true;
    }

    // Unmaps the window so that the widget's own painting is seen again. The connection stays open
    // until the destructor; connect answers false from here on because of `failed`.
    void giveUp(const char* why) VTL_REQUIRES(mutex) {
        logOnce("overlay-frame-presenter",
                std::string("Frames are shown through the window instead: ") + why);
        hide();
        failed = true;
    }

    // Reads what the server has reported, never waiting.
    void takeEvents() VTL_REQUIRES(mutex) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // The top bit only marks events sent by another client, so it is masked off before
            // comparing. Type 0 is an error from a request sent without checking.
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == completionEvent) {
                const auto* done = reinterpret_cast<xcb_shm_completion_event_t*>(event);
                // A completion for an image released in the meantime matches no segment and is
                // passed over.
                for (SharedImage& image : images)
                    if (image.segment == done->shmseg) image.withServer = false;
            } else if (type == 0) {
                // A window gone with its parent is made again at the next frame; anything else
                // leaves the frames to the window's own painting.
                const auto* error = reinterpret_cast<xcb_generic_error_t*>(event);
                if (error->error_code == XCB_WINDOW || error->error_code == XCB_DRAWABLE ||
                    error->error_code == XCB_G_CONTEXT) {
                    // Only about the window in use: an earlier one may have gone before its parent.
                    if (window && (error->resource_id == window || error->resource_id == gc)) {
                        // Zeroing these makes the next makeWindow build anew. `gc` keeps its
                        // value, because a graphics context outlives its window and makeWindow
                        // still has to free it.
                        window = 0;
                        parent = 0;
                        mapped = false;
                    }
                } else {
                    // The return skips the free at the end of the loop, so the event is freed
                    // here.
                    std::free(event);
                    giveUp("the X server refused a request");
                    return;
                }
            }
            std::free(event);
        }
        // Polling returns null on a broken connection just as it does when nothing is waiting, so
        // the two are told apart here.
        if (xcb_connection_has_error(connection)) giveUp("the connection to the X server broke");
    }

    // Works on a half-made set too, as each part is released only if it exists. The server handles
    // requests in order, so puts already queued are read before the detach takes effect.
    // `lastPresented` is reset because the pixels it pointed to are gone.
    void releaseImages() VTL_REQUIRES(mutex) {
        for (SharedImage& image : images) {
            image.image = QImage();
            if (image.segment && connection) xcb_shm_detach(connection, image.segment);
            if (image.address) shmdt(image.address);
            image = SharedImage{};
        }
        if (connection) xcb_flush(connection);
        lastPresented = -1;
    }

    bool makeImages(QSize size) VTL_REQUIRES(mutex) {
        // The first image stands for the whole set, which holds only because callers release
        // everything when this function returns false. A 1920 x 1080 frame takes 8,294,400 bytes,
        // so the four images take about 33 MB.
        if (images[0].image.size() == size) return true;
        releaseImages();
        const std::size_t bytes = std::size_t(size.width()) * std::size_t(size.height()) * 4;
        for (SharedImage& image : images) {
            image.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            if (image.shmid < 0) return false;
            image.address = shmat(image.shmid, nullptr, 0);
            // shmat reports failure as -1, not null. The address is nulled so that releaseImages
            // does not unmap it, and the id is removed here because nothing is attached to it.
            if (image.address == reinterpret_cast<void*>(-1)) {
                image.address = nullptr;
                shmctl(image.shmid, IPC_RMID, nullptr);
                return false;
            }
            image.segment = xcb_generate_id(connection);
            // Waits for the server's answer, for two reasons: a server that cannot reach this
            // memory refuses the attach, and the id may be removed only after the server has
            // attached. The final 1 asks for read-only access.
            XcbReply<xcb_generic_error_t> error(
                xcb_request_check(connection, xcb_shm_attach_checked(connection, image.segment,
                                                                     std::uint32_t(image.shmid), 1)),
                &std::free);
            // Gone once both sides have let go of it.
            shmctl(image.shmid, IPC_RMID, nullptr);
            if (error) {
                // Keeps releaseImages from detaching a segment the server never took; our own
                // mapping is still undone there.
                image.segment = 0;
                return false;
            }
            image.image = QImage(static_cast<uchar*>(image.address), size.width(), size.height(),
                                 size.width() * 4, QImage::Format_ARGB32_Premultiplied);
        }
        return true;
    }

    // Keeps the child window as long as the top level is the same, and builds another when its id
    // changes. The two queries wait for the server, but only on such a rebuild.
    bool makeWindow(xcb_window_t topLevel) VTL_REQUIRES(mutex) {
        if (window && parent == topLevel) return true;
        if (gc) xcb_free_gc(connection, gc);
        if (window) xcb_destroy_window(connection, window);
        gc = 0;
        window = 0;
        mapped = false;
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, topLevel), nullptr), &std::free);
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, topLevel),
                                            nullptr),
            &std::free);
        // The top level may already be gone. That is no reason to give up: the frame is dropped
        // and the next present tries again.
        if (!geometry || !attributes) return false;
        if (!takesNativePixels(xcb_get_setup(connection), geometry->depth, attributes->visual)) {
            giveUp("the window's pixels are not 32-bit true colour");
            return false;
        }
        window = xcb_generate_id(connection);
        // No background: the server clears nothing between frames. No events: the pointer and keys
        // go on to the window beneath.
        const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0};
        // X allows no window of zero size, so it starts at 1 x 1 and gets its real geometry in
        // present.
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, topLevel, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
        gc = xcb_generate_id(connection);
        const std::uint32_t gcValues[] = {0};
        xcb_create_gc(connection, gc, window, XCB_GC_GRAPHICS_EXPOSURES, gcValues);
        parent = topLevel;
        // An empty rectangle equals no target, so the next present is sure to send the geometry.
        placed = QRect();
        return true;
    }

    // Window and images are kept, so the next present only has to map the window again. The flush
    // is needed because no other request may follow to carry the unmap out.
    void hide() VTL_REQUIRES(mutex) {
        if (!connection || !mapped || !window) return;
        xcb_unmap_window(connection, window);
        xcb_flush(connection);
        mapped = false;
    }

    QWidget& widget;
    // Guards everything below: frames are drawn and presented off the main thread.
    mutable Mutex mutex;
    xcb_connection_t* connection = nullptr;
    bool failed = false;
    std::uint8_t completionEvent = 0;
    xcb_window_t parent = 0;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    bool mapped = false;
    // The geometry last sent, so that a configure request goes out only when the target changes.
    QRect placed;
    std::array<SharedImage, overlayImageCount> images;
    // Index of the image handed out by nextFrame and not yet presented, -1 if none.
    int drawing = -1;
    // Index of the image last put, which nextFrame does not hand out again; -1 before the first
    // and after the images are released.
    int lastPresented = -1;
};

OverlayFramePresenter::OverlayFramePresenter(QWidget& widget)
    : impl_(std::make_unique<Impl>(widget)) {}

OverlayFramePresenter::~OverlayFramePresenter() = default;

bool OverlayFramePresenter::isAvailable() {
    MutexLock lock(impl_->mutex);
    return impl_->connect();
}

OverlayFramePresenter::Placement OverlayFramePresenter::placement() const {
    const QWidget& widget = impl_->widget;
    const double scale = widget.devicePixelRatioF();
    Placement placed;
    // The size is cut down while the rectangle below is rounded, so they can differ by a pixel: a
    // width of 101 at scale 1.5 gives 151 here and 152 there. present clips the rectangle to the
    // image.
    placed.pixelSize = QSize(int(widget.width() * scale), int(widget.height() * scale));
    QWidget* topLevel = widget.window();
    const QRect visible = widget.visibleRegion().boundingRect();
    if (!topLevel || !widget.isVisible() || visible.isEmpty()) return placed;
    const QPoint origin = widget.mapTo(topLevel, visible.topLeft());
    placed.source =
        QRect(int(std::lround(visible.x() * scale)), int(std::lround(visible.y() * scale)),
              int(std::lround(visible.width() * scale)), int(std::lround(visible.height() * scale)));
    placed.targetOrigin = QPoint(int(std::lround(origin.x() * scale)), int(std::lround(origin.y() * scale)));
    placed.topLevelWindow = static_cast<unsigned long>(topLevel->winId());
    return placed;
}

QImage* OverlayFramePresenter::nextFrame(QSize size) {
    Impl& d = *impl_;
    MutexLock lock(d.mutex);
    // Cleared before anything can fail, so that a present after a refused frame does not show an
    // older image.
    d.drawing = -1;
    if (!d.connect()) return nullptr;
    d.takeEvents();
    if (d.failed) return nullptr;
    if (size.isEmpty()) return nullptr;
    // A new size replaces the whole set, the last shown image included, so useLastPresented passes
    // null until the next present.
    if (!d.makeImages(size)) {
        d.releaseImages();
        d.giveUp("no shared memory for the frames");
        return nullptr;
    }
    // The last frame shown stays as it is, for the widget's own paint.
    for (std::size_t i = 0; i < d.images.size(); ++i)
        if (!d.images[i].withServer && int(i) != d.lastPresented) {
            // With image 3 last shown and image 0 still being read, this picks 1. With 0, 1 and 2
            // all being read, none is left and the frame is dropped.
            d.drawing = int(i);
            break;
        }
    return d.drawing < 0 ? nullptr : &d.images[std::size_t(d.drawing)].image;
}

void OverlayFramePresenter::prepare(QSize size) {
    Impl& d = *impl_;
    std::vector<std::pair<void*, std::size_t>> fresh;
    {
        MutexLock lock(d.mutex);
        // Nothing is done while the window is mapped, because making images of another size would
        // release the one being shown.
        if (size.isEmpty() || d.mapped || !d.connect()) return;
        d.takeEvents();
        if (d.failed || d.images[0].image.size() == size) return;
        // A failure is left for the next frame to meet and tell.
        if (!d.makeImages(size)) {
            // A partial set must not stay: its first image would have the right size and pass for
            // a complete set at the next call.
            d.releaseImages();
            return;
        }
        for (const Impl::SharedImage& image : d.images)
            fresh.emplace_back(image.address, std::size_t(image.image.sizeInBytes()));
    }
    // Outside the lock, so the main thread's calls do not wait: only this thread lets images go.
    for (const auto& [address, bytes] : fresh)
        std::memset(address, 0, bytes);
}

void OverlayFramePresenter::present(const Placement& placement) {
    Impl& d = *impl_;
    MutexLock lock(d.mutex);
    const int index = d.drawing;
    // Taken once, so one nextFrame allows one put. On the early returns below the image is not
    // marked as the server's and can be handed out again.
    d.drawing = -1;
    if (index < 0 || d.failed || !d.connection) return;
    if (!placement.topLevelWindow || placement.source.isEmpty()) {
        d.hide();
        return;
    }
    if (!d.makeWindow(xcb_window_t(placement.topLevelWindow)) || d.failed) return;
    Impl::SharedImage& image = d.images[std::size_t(index)];
    // The server refuses a put that reaches outside the image, and takeEvents would answer that
    // error by giving up for good.
    const QRect source = placement.source.intersected(image.image.rect());
    if (source.isEmpty()) return;
    const QRect target(placement.targetOrigin, source.size());
    if (target != d.placed) {
        // The values follow the order of the mask bits. A negative origin survives the cast: -10
        // goes out as 0xfffffff6, whose low 16 bits the server reads as -10.
        const std::uint32_t values[] = {std::uint32_t(target.x()), std::uint32_t(target.y()),
                                        std::uint32_t(target.width()), std::uint32_t(target.height())};
        xcb_configure_window(d.connection, d.window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        d.placed = target;
    }
    // Shown on top from its first picture on; a window's contents before it is mapped are lost.
    if (!d.mapped) {
        const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(d.connection, d.window, XCB_CONFIG_WINDOW_STACK_MODE, above);
        xcb_map_window(d.connection, d.window);
        d.mapped = true;
    }
    // The image's full size tells the server the row length, and the source rectangle the part to
    // copy. It lands at 0, 0 because the window itself was moved to the target. The 1 after the
    // format asks for the completion event; without it, no image would come free and frames would
    // stop after four.
    xcb_shm_put_image(
        d.connection, d.window, d.gc, std::uint16_t(image.image.width()), std::uint16_t(image.image.height()),
        std::uint16_t(source.x()), std::uint16_t(source.y()), std::uint16_t(source.width()),
        std::uint16_t(source.height()), 0, 0, 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 1, image.segment, 0);
    xcb_flush(d.connection);
    // Set after the flush, yet no completion can be missed: takeEvents needs the lock held here.
    image.withServer = true;
    d.lastPresented = index;
}

void OverlayFramePresenter::hide() {
    MutexLock lock(impl_->mutex);
    impl_->hide();
}

bool OverlayFramePresenter::isShown() const {
    MutexLock lock(impl_->mutex);
    return impl_->mapped;
}

void OverlayFramePresenter::useLastPresented(const std::function<void(const QImage*)>& use) const {
    Impl& d = *impl_;
    MutexLock lock(d.mutex);
    // The lock is held while `use` runs, so nextFrame and present wait for it. A copy of the
    // QImage shares the pixels without owning them and must not be kept past the call.
    use(d.lastPresented < 0 ? nullptr : &d.images[std::size_t(d.lastPresented)].image);
}

} // namespace vtl
