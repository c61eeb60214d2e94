/*
 * Feeds one decoder from a device's video samples and writes each decoded picture into a shared
 * surface. A setup stops the previous run, creates a surface of the sample's size and starts the
 * decoder with a handler that holds that surface. Samples passed to decode then go to the same
 * decoder until finish stops it. The first successful write sends the surface's id to the
 * coordinator.
 */
#include "recorder/IOSDeviceLivePicture.h"

#include "platform/capture/SharedSurface.h"
#include "platform/foundation/Log.h"

#include <mutex>
#include <random>

namespace vtl {

namespace {

// Draws random numbers until one is neither zero nor the id of a surface that can be opened. The
// generator is one static object, so the mutex lets callers on different threads take turns.
std::uint32_t unusedSurfaceID() {
    static std::mutex mutex;
    static std::mt19937 numbers{std::random_device{}()};
    std::lock_guard lock(mutex);
    for (;;) {
        const std::uint32_t id = numbers();
        if (id != 0 && !SharedSurface::open(id)) return id;
    }
}

// One picture size's surface; written and let go on the decoder's queue.
struct LiveSurface {
    std::unique_ptr<SharedSurface> surface;
    // Kept per surface, so each setup that delivers a picture announces its own id once.
    bool announced = false;
    // Limits the log to one line per surface, as a failing write could repeat at every picture.
    bool loggedFailure = false;
};

} // namespace

IOSDeviceLivePicture::IOSDeviceLivePicture(IOSRecorderCoordinator& coordinator,
                                           std::function<std::uint32_t()> makeSurfaceID)
    : coordinator_(coordinator)
    , makeSurfaceID_(makeSurfaceID ? std::move(makeSurfaceID) : unusedSurfaceID)
    , decoder_("com.morlunesoftware.vistrel3.vistrelrecorder.ios.livepicture") {}

IOSDeviceLivePicture::~IOSDeviceLivePicture() = default;

Status IOSDeviceLivePicture::setup(const MobileDeviceSample& sample) {
    // Stops the old decoder before any check, so a setup that fails leaves no earlier picture
    // running.
    finish();
    if (sample.kind != MobileSampleKind::Video || !sample.codecConfiguration)
        return fail("The live picture needs a picture sample with its decoder configuration.");
    if (sample.widthPixels <= 0 || sample.heightPixels <= 0 ||
        sample.widthPixels > SharedSurface::maximumSidePixels ||
        sample.heightPixels > SharedSurface::maximumSidePixels)
        return fail("The live picture's size is out of range.");
    // The id is drawn only after the sample has passed the checks.
    auto made = SharedSurface::create(makeSurfaceID_(), sample.widthPixels, sample.heightPixels,
                                      SurfacePixelFormat::BGRA);
    if (!made) return made.asFailure();
    // The handler shares ownership of this state, so the surface needs no member in the class.
    auto live = std::make_shared<LiveSurface>();
    live->surface = std::move(made).value();
    Status started =
        decoder_.start(*sample.codecConfiguration, sample.widthPixels, sample.heightPixels,
                       [this, live](const BitmapImage& picture) {
                           // A failed write returns before the announcement, and a later success
                           // still announces the id.
                           if (Status written = live->surface->writeFrame(
                                   {picture.data(), picture.byteCount()}, picture.bytesPerRow());
                               !written) {
                               if (!live->loggedFailure)
                                   logMessage("The live picture cannot be shared: " + written.error());
                               live->loggedFailure = true;
                               return;
                           }
                           if (!live->announced) {
                               live->announced = true;
                               coordinator_.forwardIOSSurfaceID(live->surface->surfaceID());
                           }
                       });
    if (!started) return started;
    // The second argument is true for a sample that depends on no others.
    decoder_.push(sample.data, !sample.dependsOnOthers);
    return {};
}

void IOSDeviceLivePicture::decode(const MobileDeviceSample& sample) {
    if (sample.kind != MobileSampleKind::Video) return;
    decoder_.push(sample.data, !sample.dependsOnOthers);
}

void IOSDeviceLivePicture::finish() {
    decoder_.stop();
}

std::unique_ptr<IOSLivePicture> makeIOSLivePicture(IOSRecorderCoordinator& coordinator) {
    return std::make_unique<IOSDeviceLivePicture>(coordinator);
}

} // namespace vtl
