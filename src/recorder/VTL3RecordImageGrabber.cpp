/*
 * Turns updates of the recorded screen area into frames and hands them to the encode queue.
 * handleUpdate takes each update: under mutex_ the scheduler plans it and it becomes a thumbnail,
 * a key frame, a changed-block frame or nothing. Worker jobs then copy the picture and pass the
 * frame on, and the queue's pressure flows back into the scheduler. mutex_ covers the running and
 * finalized flags, the planning and the statistics, while the source is started and stopped and
 * errors are shown after it is released. Capture begins with setWriteToMovie or resumeRecord, and
 * finalizeRecord ends it by draining the copies before it adds the stop frame.
 */
#include "recorder/VTL3RecordImageGrabber.h"

#include "platform/capture/WindowFrames.h"
#include "platform/foundation/DiskSpace.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MonotonicClock.h"
#include "recorder/ChangedAreaCover.h"
#include "recorder/VTL3RecordEndcodeQueue.h"
#include "recorder/VTLRecorderKeyFrame.h"
#include "recorder/VTLRecorderMoveChangeBlockFrame.h"
#include "recorder/VTLRecorderStopFrame.h"
#include "recorder/VTLRecorderThumbnailFrame.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

// A capture surface as the frames see it. While any frame holds it, its use count stays raised,
// so the display stream does not grab into it again.
class CaptureRecorderSurface final : public RecorderSurface {
public:
    // The use count rises once for each wrapper, not for each frame: a thumbnail and a frame made
    // from one update share a wrapper, and the count falls when its last owner lets go.
    explicit CaptureRecorderSurface(std::shared_ptr<CaptureSurface> surface)
        : surface_(std::move(surface)) {
        surface_->incrementUseCount();
    }
    ~CaptureRecorderSurface() override { surface_->decrementUseCount(); }

    std::uint32_t width() const override { return surface_->width(); }
    std::uint32_t height() const override { return surface_->height(); }
    std::size_t bytesPerRow() const override { return surface_->bytesPerRow(); }
    // The lock comes before the address is read, and the pointer is for use only until unlock().
    const std::uint8_t* lockForReading() override {
        surface_->lockReadOnly();
        return surface_->baseAddress();
    }
    void unlock() override { surface_->unlockReadOnly(); }

private:
    std::shared_ptr<CaptureSurface> surface_;
};

// std::function needs copyable jobs; a frame travels to its job in a shared box.
template <class T> auto boxed(std::unique_ptr<T> p) {
    // Copies of the job share this one box, so the job can move the frame out or reset it while
    // the std::function around it stays copyable.
    return std::make_shared<std::unique_ptr<T>>(std::move(p));
}

} // namespace

// Each step that can fail returns its failure: the scheduler before a grabber exists, the source
// once the callback can point at the grabber. An opened source that is null counts as a failure
// too. The source is started only later, through startSource().
Result<std::unique_ptr<VTL3RecordImageGrabber>>
VTL3RecordImageGrabber::create(std::uint64_t frameRate, RecordMode recordMode,
                               VTL3RecordEndcodeQueue& encodeQueue, ScreenGrabberCoordinator& coordinator,
                               RecordQuality recordQuality, Services services) {
    auto created = FrameScheduler::create(frameRate);
    if (!created) return created.asFailure();
    std::shared_ptr<FrameScheduler> scheduler = std::move(created).value();
    // Empty services are filled in before they move into the grabber, because later code calls
    // them without testing for empty.
    if (!services.openUpdateSource) services.openUpdateSource = openDisplayStreamSource;
    if (!services.clockSeconds) services.clockSeconds = [] { return monotonicSeconds(); };
    if (!services.freeDiskSpace)
        services.freeDiskSpace = [](const std::string& path) -> std::optional<std::uint64_t> {
            auto free = freeDiskSpaceBytes(path);
            return free ? std::optional(*free) : std::nullopt;
        };

    std::unique_ptr<VTL3RecordImageGrabber> grabber(new VTL3RecordImageGrabber(
        encodeQueue, coordinator, std::move(scheduler), recordMode, recordQuality, std::move(services)));

    Rect physical = coordinator.physicalAreaOnRecordingScreenRect();
    DisplayStreamConfiguration config;
    config.displayID = coordinator.displayID();
    config.sourceRect = coordinator.logicalAreaOnRecordingScreenRect();
    // The cast cuts off fractions just as the floor for recordedRect_ does in the constructor, so
    // stream output and recorded rectangle agree: a width of 1279.5 becomes 1279 in both.
    config.outputWidth = static_cast<std::uint32_t>(physical.width());
    config.outputHeight = static_cast<std::uint32_t>(physical.height());
    config.queueDepth = streamQueueDepth;
    // At 60 frames per second the stream's own pace is kept.
    if (frameRate != 60) config.minimumFrameTimeSeconds = 1.0 / static_cast<double>(frameRate);
    // The grabber owns the source, so the callback gets a plain pointer. The destructor stops the
    // source before it takes down the worker groups the callback uses.
    VTL3RecordImageGrabber* raw = grabber.get();
    auto source = grabber->services_.openUpdateSource(
        config, [raw](DisplayStreamFrameStatus status, std::uint64_t time,
                      const std::shared_ptr<CaptureSurface>& surface,
                      const std::shared_ptr<const DisplayStreamUpdate>& update) {
            raw->handleUpdate(status, time, surface, update);
        });
    if (!source) return source.asFailure();
    if (!*source) return fail("The screen has no source of updates.");
    grabber->source_ = std::move(source).value();
    // The handler shares ownership of the scheduler and does not hold the grabber, so pressure
    // reported after the grabber is gone still has a valid target. It runs without mutex_ and can
    // therefore overlap with planning.
    encodeQueue.setPressureHandler(
        [scheduler = grabber->scheduler_](double pressure) { scheduler->setEncodeQueuePressure(pressure); });
    return grabber;
}

VTL3RecordImageGrabber::VTL3RecordImageGrabber(VTL3RecordEndcodeQueue& encodeQueue,
                                               ScreenGrabberCoordinator& coordinator,
                                               std::shared_ptr<FrameScheduler> scheduler,
                                               RecordMode recordMode, RecordQuality recordQuality,
                                               Services services)
    : encodeQueue_(encodeQueue)
    , coordinator_(coordinator)
    , scheduler_(std::move(scheduler))
    , recordMode_(recordMode)
    , recordQuality_(recordQuality)
    , services_(std::move(services)) {
    Rect physical = coordinator.physicalAreaOnRecordingScreenRect();
    recordedRect_ = Rect(0, 0, std::floor(physical.width()), std::floor(physical.height()));
    // Without threads of their own the jobs run at once on the capture thread.
    thumbnailQueue_ = std::make_unique<DispatchWorkerGroup>(services_.synchronousWork ? 0 : 1, "thumbnails");
    // A copyThreads of 0 still gives one thread. With several threads copies can finish out of
    // order, which the encode queue accepts because it sorts frames by index.
    copyQueue_ = std::make_unique<DispatchWorkerGroup>(
        services_.synchronousWork ? 0 : std::max(1u, services_.copyThreads), "frame copies");
}

// The source stops first because its updates queue jobs on the two groups, and the groups go
// before the other members because their jobs use this object. A grabber whose creation failed has
// no source yet.
VTL3RecordImageGrabber::~VTL3RecordImageGrabber() {
    if (source_) source_->stop();
    copyQueue_.reset();
    thumbnailQueue_.reset();
}

// Starts no capture; it only tells the coordinator that this grabber is ready.
void VTL3RecordImageGrabber::startProcessQueue() {
    coordinator_.recorderStartedProducingData(*this);
}

// Called with mutex_ released, so an update delivered while the source is still starting can take
// it in handleUpdate.
void VTL3RecordImageGrabber::startSource() {
    if (Status started = source_->start(); !started)
        logMessage("The screen capture could not be started: " + started.error());
}

// A call while running or after the end does nothing, so it cannot move the start time. running_
// is set before the source starts because handleUpdate discards updates while it is false.
void VTL3RecordImageGrabber::setWriteToMovie(std::optional<double> startSeconds) {
    {
        std::lock_guard lock(mutex_);
        if (running_ || finalized_) return;
        running_ = true;
        if (startSeconds) scheduler_->setStartTime(*startSeconds);
    }
    startSource();
}

// Restarts capture without setting a new start time. A paused recording is refused here and has to
// be continued with setPaused(false).
void VTL3RecordImageGrabber::resumeRecord() {
    {
        std::lock_guard lock(mutex_);
        if (running_ || finalized_ || scheduler_->isPaused()) return;
        running_ = true;
    }
    startSource();
}

// The scheduler decides whether this is a change; if it reports none, running_ and the source stay
// as they are. On a pause running_ turns false before the source stops, so updates that still
// arrive in between are discarded.
void VTL3RecordImageGrabber::setPaused(bool paused, std::optional<double> atSeconds) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        if (finalized_) return;
        changed = scheduler_->setPaused(paused, atSeconds ? *atSeconds : services_.clockSeconds());
        if (changed) running_ = !paused;
    }
    if (!changed) return;
    if (paused)
        source_->stop();
    else
        startSource();
}

// The source is stopped outside the lock, so an update waiting for mutex_ can finish while stop()
// runs. stop() is called even if the source has already been stopped, for instance when
// finalizeRecord() follows an earlier stop, so it must bear repeats.
void VTL3RecordImageGrabber::stopRecord(std::optional<double> atSeconds) {
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        // The stop frame closes the stream at the stop, not when the files are finally finished.
        if (!finalized_) scheduler_->setStopTime(atSeconds ? *atSeconds : services_.clockSeconds());
    }
    source_->stop();
}

// Needs mutex_ held. Once it has returned true, diskStopAsked_ makes later calls return false, so
// the full disk is reported a single time; the caller reports it after releasing the lock.
bool VTL3RecordImageGrabber::diskSpaceRunsOutLocked() {
    double now = services_.clockSeconds();
    // The first check comes before the first frame: a nearly full disk takes no recording.
    if (diskStopAsked_ ||
        (lastDiskSpaceCheckTime_ && now - *lastDiskSpaceCheckTime_ < diskCheckIntervalSeconds))
        return false;
    lastDiskSpaceCheckTime_ = now;
    std::string path = coordinator_.recordPath();
    std::optional<std::uint64_t> free = services_.freeDiskSpace(path);
    // Unreadable free space does not stop the recording. The check time is already stored, so the
    // next try waits for the interval as well.
    if (!free) {
        logOnce("grabber.diskspace", "The free space of the disk holding " + path + " cannot be read.");
        return false;
    }
    // Exactly minimumFreeDiskBytes still counts as enough.
    if (*free >= minimumFreeDiskBytes) return false;
    logMessage(std::string(lowDiskMessage));
    diskStopAsked_ = true;
    return true;
}

// Returns true only for the call that finds the disk too full, not for later ones. The coordinator
// is told after the lock is released, because a stop that leads back into stopRecord() or
// finalizeRecord() would need the same mutex.
bool VTL3RecordImageGrabber::checkFreeDiskSpace() {
    bool stop = false;
    {
        std::lock_guard lock(mutex_);
        stop = diskSpaceRunsOutLocked();
    }
    if (stop) {
        coordinator_.showError(1);
        coordinator_.stopRecordingAfterFailure(std::string(lowDiskMessage));
    }
    return stop;
}

// Decides about one update under the lock, in this order: plan, thumbnail, skip, kind of frame,
// disk check, drop or keep. The copying of a kept frame and the stop for a full disk wait until
// the lock is released.
void VTL3RecordImageGrabber::handleUpdate(DisplayStreamFrameStatus status,
                                          std::uint64_t displayTimeNanoseconds,
                                          const std::shared_ptr<CaptureSurface>& surface,
                                          const std::shared_ptr<const DisplayStreamUpdate>& update) {
    if (status != DisplayStreamFrameStatus::frameComplete || !surface || !update) return;

    std::unique_ptr<VTL3RecorderFrame> frame;
    bool stopForDisk = false;
    {
        std::lock_guard lock(mutex_);
        // Late updates after a stop, a pause or the end belong to no frame.
        if (!running_ || finalized_) return;
        ++statistics_.delivered;
        FrameScheduler::Plan plan = scheduler_->planUpdate(displayTimeNanoseconds, update);
        auto shared = std::make_shared<CaptureRecorderSurface>(surface);

        // This comes before the skip test, so an update that yields no movie frame can still give
        // a thumbnail.
        if (plan.makeThumbnail) {
            ++statistics_.thumbnails;
            auto thumbnail = boxed(std::make_unique<VTLRecorderThumbnailFrame>(
                shared, recordedRect_, plan.frameTimeSeconds, plan.frameIndex));
            thumbnailQueue_->async([this, thumbnail] {
                VTL3RecorderFrame& t = **thumbnail;
                // A thumbnail whose copy failed is simply left out; unlike movie frames,
                // thumbnails are written at once and do not wait for each other's index.
                if (t.processSurface(encodeQueue_.pool())) encodeQueue_.encodeThumbnailFrame(t);
                // Frees the frame, and with it its hold on the surface, now rather than when the
                // last copy of the job disappears.
                thumbnail->reset();
            });
        }
        if (plan.skip) {
            ++statistics_.skipped;
            return;
        }

        // The rectangles come from plan.update, not from the delivered update, so the plan settles
        // which changes this frame has to carry.
        const auto& refreshed = plan.update->refreshedRects();
        const KeyFrameDecision decision = VTLRecorderKeyFrame::surfaceRequiresKeyframe(
            surface->width(), surface->height(), refreshed, plan.frameIndex, scheduler_->frameRate());
        std::vector<Rect> cover;
        if (decision != KeyFrameDecision::NotNeeded) {
            frame = std::make_unique<VTLRecorderKeyFrame>(shared, recordedRect_, plan.frameTimeSeconds,
                                                          plan.frameIndex);
        } else {
            // The frame stores a cover of the refreshed rectangles instead of the rectangles
            // themselves. The surplus this costs is counted below as aroundChangesPixels.
            cover = coverChangedArea(refreshed, surface->width(), surface->height());
            frame = std::make_unique<VTLRecorderMoveChangeBlockFrame>(
                shared, recordedRect_, plan.frameTimeSeconds, plan.frameIndex, plan.update->movedRects(),
                plan.update->moveDeltaX(), plan.update->moveDeltaY(), cover);
        }
        // Asked before the drop decision, so that dropped frames do not hold off the check. Even
        // when it reports a full disk, the current frame goes on as usual.
        stopForDisk = diskSpaceRunsOutLocked();
        frame->setRecordQuality(recordQuality_);

        // The encode queue waits for every index, so a dropped frame must not use one up:
        // acceptFrame() is called for kept frames only.
        if (scheduler_->dropFrame(plan, decision, frame->costToEncodeFrame())) {
            ++statistics_.dropped;
            frame.reset();
        } else {
            scheduler_->acceptFrame(plan);
            ++statistics_.kept;
            if (decision != KeyFrameDecision::NotNeeded) ++statistics_.keyFrames;
            // An empty or negative product counts as 0, and fractions are cut off: 10.5 by 3 gives
            // 31.
            auto area = [](const Rect& r) {
                return static_cast<std::uint64_t>(std::max(0.0, r.width() * r.height()));
            };
            if (decision == KeyFrameDecision::NotNeeded) {
                std::uint64_t changedPixels = 0, coverPixels = 0;
                for (const Rect& r : refreshed)
                    changedPixels += area(r);
                for (const Rect& r : cover)
                    coverPixels += area(r);
                // One refreshed rectangle of 100 by 10 has 1000 pixels; a cover of 112 by 16 has
                // 1792, which adds 792. Overlapping refreshed rectangles are counted twice and can
                // exceed the cover; then 0 is added, since the unsigned difference would wrap
                // around.
                statistics_.changedPixels += changedPixels;
                statistics_.aroundChangesPixels +=
                    coverPixels > changedPixels ? coverPixels - changedPixels : 0;
                for (const Rect& r : plan.update->movedRects())
                    statistics_.movedPixels += area(r);
            }
        }
    }

    // Queued with the lock released, since with synchronousWork the job, including the handover to
    // the encode queue, runs right here on the capture thread.
    if (frame) {
        auto job = boxed(std::move(frame));
        copyQueue_->async([this, job] {
            // A frame whose copy failed is still added: the queue needs every index to move on.
            (*job)->processSurface(encodeQueue_.pool());
            encodeQueue_.addRecorderFrame(std::move(*job));
        });
    }
    if (stopForDisk) {
        coordinator_.showError(1);
        coordinator_.stopRecordingAfterFailure(std::string(lowDiskMessage));
    }
}

// Does its work once: a second call returns after its stopRecord(). The coordinator hears
// recorderDone() even when writing failed, after the error has been shown.
void VTL3RecordImageGrabber::finalizeRecord() {
    stopRecord();
    std::int64_t index = 0;
    double time = 0;
    {
        std::lock_guard lock(mutex_);
        if (finalized_) return;
        finalized_ = true;
        // No update is planned once finalized_ is set, so the counter no longer moves and can
        // serve as the index of the stop frame behind the kept ones.
        index = scheduler_->frameCounter();
        time = scheduler_->stopFrameTime(services_.clockSeconds());
    }
    // Every kept frame reaches the encode queue before the stop frame that closes the stream.
    copyQueue_->drain();
    // Thumbnails must be written before the encode queue closes its files, the thumbnail files
    // among them.
    thumbnailQueue_->drain();
    encodeQueue_.addRecorderFrame(std::make_unique<VTLRecorderStopFrame>(time, index));
    Status finalized = encodeQueue_.finalizeRecord();
    if (!finalized) {
        logMessage("The screen recording was not written completely: " + finalized.error());
        // The package keeps every frame before the failure, but the recording must not pass for
        // a complete one: the writes failed because the disk gave out.
        coordinator_.showError(1);
    }
    coordinator_.recorderDone(*this);
}

// Gives the window's place relative to the recording screen, multiplied by the screen's scaling.
// With the screen at (1440, 0), scaling 2 and a 400 by 300 window at (1540, 100), the result is
// (200, 200) with 800 by 600. The result is not clipped, so a window left of the screen gets a
// negative x. If the window has no frame on screen, valid stays false and the rectangle is empty.
Rect VTL3RecordImageGrabber::rectForWindowValid(bool& valid, Point& flippedOrigin) const {
    valid = false;
    flippedOrigin = {};
    std::optional<Rect> frame = onScreenWindowFrame(static_cast<std::uint32_t>(windowNumber_));
    if (!frame) return {};
    Rect screen = coordinator_.logicalRecordingScreenRect();
    double scale = coordinator_.recordingScreenScaling();
    Rect relative(frame->minX() - screen.minX(), frame->minY() - screen.minY(), frame->width(),
                  frame->height());
    if (scale != 1.0)
        relative = Rect(relative.minX() * scale, relative.minY() * scale, relative.width() * scale,
                        relative.height() * scale);
    valid = true;
    flippedOrigin = relative.origin;
    return relative;
}

// The counts are copied together under the lock; the pacing is read from the source afterwards and
// can be slightly newer.
VTL3RecordImageGrabber::Statistics VTL3RecordImageGrabber::statistics() const {
    Statistics statistics;
    {
        std::lock_guard lock(mutex_);
        statistics = statistics_;
    }
    if (source_) statistics.pacing = source_->pacing();
    return statistics;
}

// Takes the lock because the capture thread advances the scheduler under it.
std::int64_t VTL3RecordImageGrabber::frameCounter() const {
    std::lock_guard lock(mutex_);
    return scheduler_->frameCounter();
}

bool VTL3RecordImageGrabber::isPaused() const {
    std::lock_guard lock(mutex_);
    return scheduler_->isPaused();
}

} // namespace vtl
