#include "recorder/IOSDeviceLivePicture.h"

#include "platform/capture/SharedSurface.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/media/H264SampleDecoder.h"

#include <mutex>
#include <random>

namespace vtl {

// What one picture size needs; made on the device's thread, used and let go on the queue.
struct IOSDeviceLivePicture::Session {
    std::unique_ptr<H264SampleDecoder> decoder;
    std::unique_ptr<SharedSurface> surface;
    // Set when the device's side let go: waiting samples are dropped, the id is not told.
    std::atomic<bool> finished{false};
    bool announced = false;
    bool loggedFailure = false;
};

namespace {

std::uint32_t unusedSurfaceID() {
    static std::mutex mutex;
    static std::mt19937 numbers{std::random_device{}()};
    std::lock_guard lock(mutex);
    for (;;) {
        const std::uint32_t id = numbers();
        if (id != 0 && !SharedSurface::open(id)) return id;
    }
}

} // namespace

IOSDeviceLivePicture::IOSDeviceLivePicture(IOSRecorderCoordinator& coordinator,
                                           std::function<std::uint32_t()> makeSurfaceID)
    : coordinator_(coordinator)
    , makeSurfaceID_(makeSurfaceID ? std::move(makeSurfaceID) : unusedSurfaceID)
    , queue_(DispatchQueue::createSerial("com.morlunesoftware.vistrel3.vistrelrecorder.ios.livepicture"))
    , waiting_(std::make_shared<std::atomic<std::size_t>>(0)) {}

IOSDeviceLivePicture::~IOSDeviceLivePicture() {
    finish();
    // Letting go of the queue waits for its tasks, which may still tell the coordinator an id.
    queue_.reset();
}

Status IOSDeviceLivePicture::setup(const MobileDeviceSample& sample) {
    finish();
    if (sample.kind != MobileSampleKind::Video || !sample.codecConfiguration)
        return fail("The live picture needs a picture sample with its decoder configuration.");
    auto decoder =
        H264SampleDecoder::create(*sample.codecConfiguration, sample.widthPixels, sample.heightPixels);
    if (!decoder) return decoder.asFailure();
    auto surface = SharedSurface::create(makeSurfaceID_(), sample.widthPixels, sample.heightPixels,
                                         SurfacePixelFormat::BGRA);
    if (!surface) return surface.asFailure();
    session_ = std::make_shared<Session>();
    session_->decoder = std::move(decoder).value();
    session_->surface = std::move(surface).value();
    droppingUntilSync_ = false;
    queueDecode(sample);
    return {};
}

void IOSDeviceLivePicture::decode(const MobileDeviceSample& sample) {
    if (!session_ || sample.kind != MobileSampleKind::Video) return;
    queueDecode(sample);
}

void IOSDeviceLivePicture::queueDecode(const MobileDeviceSample& sample) {
    if (!sample.data) return;
    const bool sync = !sample.dependsOnOthers;
    if (droppingUntilSync_ && !sync) return;
    droppingUntilSync_ = false;
    if (waiting_->load() >= waitingSampleLimit) {
        // The pictures after this one need it: the run waits for the next sync sample.
        droppingUntilSync_ = true;
        return;
    }
    ++*waiting_;
    queue_->async([this, session = session_, waiting = waiting_, data = sample.data] {
        --*waiting;
        if (session->finished.load()) return;
        Result<BitmapImage> picture = session->decoder->decode(*data);
        if (!picture) {
            if (!session->loggedFailure) logMessage("The live picture cannot be decoded: " + picture.error());
            session->loggedFailure = true;
            return;
        }
        if (picture->isEmpty()) return;
        if (Status written =
                session->surface->writeFrame({picture->data(), picture->byteCount()}, picture->bytesPerRow());
            !written) {
            if (!session->loggedFailure) logMessage("The live picture cannot be shared: " + written.error());
            session->loggedFailure = true;
            return;
        }
        if (!session->announced) {
            session->announced = true;
            coordinator_.forwardIOSSurfaceID(session->surface->surfaceID());
        }
    });
}

void IOSDeviceLivePicture::finish() {
    if (!session_) return;
    session_->finished.store(true);
    // The last task that holds the session lets the surface go.
    queue_->async([session = std::move(session_)]() mutable { session.reset(); });
    session_.reset();
}

std::unique_ptr<IOSLivePicture> makeIOSLivePicture(IOSRecorderCoordinator& coordinator) {
    return std::make_unique<IOSDeviceLivePicture>(coordinator);
}

} // namespace vtl
