/*
 * Collects pointer data into property lists and writes them to the recording's package. Button and
 * wheel events arrive through onButton, while ticks run renderMouse for positions and cursor
 * pictures, and window changes come in through rectOfFrontWindowChangedTo. Entries are added only
 * while the recorder runs, writes to the movie and is not paused. Times are stored relative to the
 * recording's start. The last known position is shared by the event and tick paths, and a counter
 * of button positions keeps an older tick sample from replacing a newer one. Call stopRecord
 * before writing the files.
 */
#include "recorder/MouseRecorder.h"

#include "objects/MouseVisualization.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/tiff/TiffCodec.h"
#include "recorder/format/MouseFileKeys.h"
#include "recorder/format/RecordingFormat.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <utility>

namespace vtl {

namespace keys = mouse_keys;

namespace {

// Gives -1, 0 or 1: for -3 it is 0 - 1 = -1.
int signOf(int value) {
    return (value > 0) - (value < 0);
}

// The digest tells pictures apart; the size goes in too, so two pictures with the same bytes in
// other shapes differ.
Md5Digest cursorDigest(const CursorImage& image) {
    // The first 8 bytes hold width and height as two 32-bit numbers, and the pixels follow.
    std::vector<std::uint8_t> bytes(8 + image.rgba.size());
    std::uint32_t size[2] = {static_cast<std::uint32_t>(image.width),
                             static_cast<std::uint32_t>(image.height)};
    std::memcpy(bytes.data(), size, 8);
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!image.rgba.empty()) std::memcpy(bytes.data() + 8, image.rgba.data(), image.rgba.size());
    return md5Digest(bytes);
}

} // namespace

// A frame rate below 1 becomes 1, because tickLoop divides by it.
MouseRecorder::MouseRecorder(RecorderDelegate& delegate, MouseRecorderCoordinator& coordinator,
                             std::unique_ptr<PointerMonitor> monitor, int frameRate, TickSource tickSource)
    : delegate_(delegate)
    , coordinator_(coordinator)
    , monitor_(std::move(monitor))
    , frameRate_(std::max(frameRate, 1))
    , tickSource_(tickSource) {}

// Destroying a std::thread that is still joinable ends the program, so the tick thread is joined
// here if nobody stopped the recorder.
MouseRecorder::~MouseRecorder() {
    stopRecord();
}

void MouseRecorder::setMouseVisualization(PlistBytes archive, bool visualizesClicks) {
    visualizationArchive_ = std::move(archive);
    visualizesClicks_ = visualizesClicks;
}

void MouseRecorder::startRecord() {
    // The exchange makes a second start without a stop in between do nothing, so a running tick
    // thread is not assigned over.
    if (isRunning_.exchange(true)) return;
    if (monitor_) {
        if (!monitor_->reportsButtons())
            logMessage(
                "The pointer's buttons cannot be seen on this display; only its positions are recorded.");
        if (!monitor_->reportsCursors())
            logMessage("The cursor's pictures cannot be read on this display; none are recorded.");
        monitor_->start([this](const PointerButtonEvent& event) { onButton(event); });
    } else {
        logMessage("The pointer cannot be followed without a display; the recording has no pointer data.");
    }
    // With TickSource::Caller no thread is made, and ticks happen only when the caller runs
    // renderMouse.
    if (tickSource_ != TickSource::OwnThread) return;
    std::lock_guard lock(tickControlMutex_);
    // Cleared before the thread starts, or a start after an earlier stop would end its loop at
    // once.
    tickStopRequested_ = false;
    tickThread_ = std::thread([this] { tickLoop(); });
}

void MouseRecorder::stopRecord() {
    // Cleared first, so handlers that check recording() from here on add nothing while the threads
    // wind down.
    isRunning_.store(false);
    if (monitor_) monitor_->stop();
    {
        // Setting the flag under the mutex keeps tickLoop from missing the wake-up between testing
        // the flag and going to sleep.
        std::lock_guard lock(tickControlMutex_);
        tickStopRequested_ = true;
    }
    tickWake_.notify_all();
    // Not joinable when no tick thread was made or it was joined already, so stopping twice is
    // harmless.
    if (tickThread_.joinable()) tickThread_.join();
}

void MouseRecorder::finalizeRecord() {
    delegate_.recorderDone(*this);
}

// Seconds since the recording's start: a clock at 105.5 with a start time of 100 gives 5.5.
double MouseRecorder::recordingTime() const {
    return coordinator_.recordingClockSeconds() - coordinator_.recordStartTime();
}

Point MouseRecorder::lastKnownMousePosition() const {
    MutexLock lock(positionMutex_);
    return lastKnownMousePosition_;
}

void MouseRecorder::setLastKnownMousePosition(Point point) {
    MutexLock lock(positionMutex_);
    lastKnownMousePosition_ = point;
}

void MouseRecorder::onButton(const PointerButtonEvent& event) {
    if (event.kind == PointerButtonEvent::Kind::Wheel) {
        // A wheel step keeps the last known position.
        handleMouseEvent(RecordedMouseClick(lastKnownMousePosition(), RecordedMouseClick::wheel, -1,
                                            event.wheelX, event.wheelY, 0,
                                            coordinator_.recordingClockSeconds()));
        return;
    }
    // Presses and releases ask for the current location. When none comes back, the event is
    // recorded at the last known position.
    if (std::optional<Point> location = monitor_ ? monitor_->pointerLocation() : std::nullopt) {
        setLastKnownMousePosition(
            coordinator_.convertPointFromCarbonCoordinatesToMovieCoordinates(*location));
        // Tells renderMouse that a sample it asked for earlier is older than the position just
        // stored.
        eventPositions_.fetch_add(1);
    }
    std::uint32_t type = event.kind == PointerButtonEvent::Kind::Down ? RecordedMouseClick::buttonDown
                                                                      : RecordedMouseClick::buttonUp;
    handleMouseEvent(RecordedMouseClick(lastKnownMousePosition(), type, event.button, 0, 0, 1,
                                        coordinator_.recordingClockSeconds()));
}

// Feeds two lists: mouseEvents_ takes every event for the file, while mouseClicks_ is a condensed
// list in memory that merges repeated presses and leaves out releases.
void MouseRecorder::handleMouseEvent(const RecordedMouseClick& click) {
    if (!recording()) return;
    PlistDictionary entry;
    entry.set(std::string(keys::pointKey), stringFromPoint(lastKnownMousePosition()));
    entry.set(std::string(keys::timeKey), click.time() - coordinator_.recordStartTime());
    entry.set(std::string(keys::eventTypeKey), static_cast<std::int64_t>(click.eventType()));
    entry.set(std::string(keys::buttonKey), static_cast<std::int64_t>(click.button()));
    // Button -1 is what onButton passes for a wheel step, so only those entries carry wheel
    // distances.
    if (click.button() == -1) {
        entry.set(std::string(keys::wheelXKey), static_cast<float>(click.wheelX()));
        entry.set(std::string(keys::wheelYKey), static_cast<float>(click.wheelY()));
    }
    MutexLock lock(eventsMutex_);
    mouseEvents_.push_back(PropertyList(std::move(entry)));

    if (click.eventType() == RecordedMouseClick::buttonDown && !mouseClicks_.empty()) {
        const RecordedMouseClick& last = mouseClicks_.back();
        // Presses of one button at 10.00, 10.15 and 10.30 become a single entry with a count two
        // above the first's. Each replaces the entry before it and its time, so the third is
        // measured from 10.15, not 10.00. A gap of exactly 0.2 starts a new entry, and so does a
        // wheel step listed in between.
        if (click.time() - last.time() < multipleClickSeconds && last.button() == click.button() &&
            last.eventType() == click.eventType()) {
            RecordedMouseClick repeated(click.point(), click.eventType(), click.button(), 0, 0,
                                        last.clickCount() + 1, click.time());
            mouseClicks_.back() = repeated;
            return;
        }
    }
    // Releases stay out of the click list, so the press before them is still the last entry when
    // the next press is compared.
    if (click.eventType() == RecordedMouseClick::buttonUp) return;
    // With a step of (0, 1) listed, a new (0, 3) replaces it, while (0, -1) is kept beside it.
    if (click.eventType() == RecordedMouseClick::wheel) {
        // Only the latest step of each direction stays listed.
        mouseClicks_.erase(std::remove_if(mouseClicks_.begin(), mouseClicks_.end(),
                                          [&](const RecordedMouseClick& listed) {
                                              return listed.eventType() == RecordedMouseClick::wheel &&
                                                     signOf(listed.wheelX()) == signOf(click.wheelX()) &&
                                                     signOf(listed.wheelY()) == signOf(click.wheelY());
                                          }),
                           mouseClicks_.end());
    }
    mouseClicks_.push_back(click);
}

std::vector<RecordedMouseClick> MouseRecorder::mouseClicks() const {
    MutexLock lock(eventsMutex_);
    return mouseClicks_;
}

// Holds the control mutex except while waiting and during renderMouse. At 50 frames a second the
// interval is 20 ms.
void MouseRecorder::tickLoop() {
    using Clock = std::chrono::steady_clock;
    const auto interval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / frameRate_));
    auto next = Clock::now() + std::chrono::milliseconds(1);
    std::unique_lock lock(tickControlMutex_);
    while (!tickStopRequested_) {
        // Returns true only when a stop was requested. Reaching the deadline returns false and
        // leads to a tick.
        if (tickWake_.wait_until(lock, next, [this] { return tickStopRequested_; })) break;
        // Released during the tick, so stopRecord can set its flag without waiting for the tick's
        // work.
        lock.unlock();
        renderMouse();
        lock.lock();
        // A late tick is not made up for with a burst.
        next += interval;
        // With a 10 ms interval, a tick due at 100 that ends at 135 would be due next at 110. As
        // that has passed, the next one is set to 145.
        auto now = Clock::now();
        if (next < now) next = now + interval;
    }
}

// Each tick finishes the location request of the tick before and starts the next. A request made
// at 2.00 and answered at 2.02 is stored with time 2.00.
void MouseRecorder::renderMouse() {
    // The start never waits for the pointer: the first tick is this recorder's data.
    if (!hasNotifiedAboutData_.exchange(true)) delegate_.recorderStartedProducingData(*this);
    if (!monitor_) return;
    // The location asked for at the previous tick arrives now, without waiting for the display;
    // it is stored with the time it was asked for.
    std::optional<Point> sampled = monitor_->pipelinedPointerLocation();
    // Taking the time out leaves it empty if this tick returns early, so after a pause the first
    // answer has no time and is not recorded.
    std::optional<double> sampleTime = std::exchange(sampleTime_, std::nullopt);
    std::uint64_t eventPositionsThen = sampleEventPositions_;
    if (!recording()) return;
    // Time and event count belong to the request just made, and the next tick uses them.
    sampleTime_ = recordingTime();
    sampleEventPositions_ = eventPositions_.load();
    // On the first recording tick there is no usable position yet, but the cursor picture is still
    // taken.
    if (!sampled || !sampleTime) {
        if (std::optional<CursorImage> image = monitor_->cursorImageIfChanged()) recordCursor(*image);
        return;
    }
    Point position = coordinator_.convertPointFromCarbonCoordinatesToMovieCoordinates(*sampled);
    // A button event since then has a newer location.
    if (eventPositions_.load() == eventPositionsThen) setLastKnownMousePosition(position);
    double time = *sampleTime;
    {
        // An unmoved pointer adds no entry, so a gap between two times means that the ticks saw
        // the first position throughout.
        MutexLock lock(tickMutex_);
        if (!lastRecordedMousePosition_ || *lastRecordedMousePosition_ != position) {
            PlistDictionary entry;
            entry.set(std::string(keys::pointKey), stringFromPoint(position));
            entry.set(std::string(keys::timeKey), time);
            mousePositions_.push_back(PropertyList(std::move(entry)));
            lastRecordedMousePosition_ = position;
        }
    }
    // recordCursor takes tickMutex_ itself, so the block above ends before this call.
    if (std::optional<CursorImage> image = monitor_->cursorImageIfChanged()) recordCursor(*image);
}

void MouseRecorder::recordCursor(const CursorImage& image) {
    if (image.width < 1 || image.height < 1) return;
    // Hashed before the lock is taken, which keeps the locked part short.
    Md5Digest digest = cursorDigest(image);
    bool visible = image.isVisible();
    MutexLock lock(tickMutex_);
    // Compares with the last stored entry only. Pictures A, B, A therefore give three entries,
    // though A is encoded once.
    if (previousCursorHashData_ && *previousCursorHashData_ == digest && cursorWasVisible_ == visible) return;
    auto known = mouseCursorHashDictionary_.find(digest);
    if (known == mouseCursorHashDictionary_.end()) {
        Result<std::vector<std::uint8_t>> tiff = encodeTiff(TiffImage{image.width, image.height, image.rgba});
        if (!tiff) {
            logMessage("A cursor picture cannot be stored: " + tiff.error());
            return;
        }
        known = mouseCursorHashDictionary_.emplace(digest, std::move(tiff).value()).first;
    }
    // Updated only once a TIFF exists. After a failed encoding the old values remain, so the same
    // picture is tried again when it is next reported.
    previousCursorHashData_ = digest;
    cursorWasVisible_ = visible;
    PlistDictionary entry;
    entry.set(std::string(keys::timeKey), recordingTime());
    // Every entry carries the complete TIFF data, also for a picture seen before. The dictionary
    // saves the encoding, not the space.
    entry.set(std::string(keys::mouseTIFFData), PropertyList(known->second));
    entry.set(std::string(keys::hotspotKey), stringFromPoint(image.hotSpot));
    entry.set(std::string(keys::cursorVisibleKey), visible);
    mouseCursorImages_.push_back(PropertyList(std::move(entry)));
}

void MouseRecorder::rectOfFrontWindowChangedTo(Rect rect) {
    if (!recording()) return;
    // At a scale of 2, a window of 400 by 300 at (10, 20) is stored as 800 by 600, still at (10,
    // 20).
    float scale = coordinator_.recordingScreenScaling();
    // The size in pixels, the origin as the follower gives it.
    Rect stored(rect.minX(), rect.minY(), rect.width() * scale, rect.height() * scale);
    PlistDictionary entry;
    entry.set(std::string(keys::focusRectKey), stringFromRect(stored));
    entry.set(std::string(keys::timeKey), recordingTime());
    MutexLock lock(focusMutex_);
    focusWindowRects_.push_back(PropertyList(std::move(entry)));
}

// Copies each list under its own lock and releases it before taking the next, so no two are held
// at once. During a recording the lists can therefore stem from slightly different moments.
PropertyList MouseRecorder::mouseFileContents() const {
    PlistDictionary root;
    root.set(std::string(keys::mouseVisible), recordMouseTrack_);
    root.set(std::string(keys::eventsVisible), visualizesClicks_);
    {
        MutexLock lock(tickMutex_);
        root.set(std::string(keys::mousePositions), PropertyList(mousePositions_));
    }
    {
        MutexLock lock(eventsMutex_);
        root.set(std::string(keys::mouseEvents), PropertyList(mouseEvents_));
    }
    {
        MutexLock lock(tickMutex_);
        root.set(std::string(keys::mouseCursorImages), PropertyList(mouseCursorImages_));
    }
    {
        MutexLock lock(focusMutex_);
        root.set(std::string(keys::focusWindowRects), PropertyList(focusWindowRects_));
    }
    return PropertyList(std::move(root));
}

Status MouseRecorder::writePositionToFile(const std::string& path) const {
    return mouseFileContents().writeToFile(path, PropertyListFormat::Xml);
}

// An archive that decodes is stored byte for byte as received, since decoding serves only as a
// test. An empty one gets the default style without a log line, an unreadable one with it.
Status MouseRecorder::writeMouseVisualizationToFile(const std::string& path) const {
    PlistBytes bytes = visualizationArchive_;
    if (bytes.empty() || !MouseVisualization::unarchive(bytes)) {
        if (!bytes.empty())
            logMessage("The recording's mouse visualization cannot be read; the default style is stored.");
        Result<PlistBytes> fallback = MouseVisualization().archivedData();
        if (!fallback) return fail("The mouse visualization cannot be stored: " + fallback.error());
        bytes = std::move(fallback).value();
    }
    return writeFileAtomically(path, bytes);
}

// Stops at the first failure: without the pointer file the style is not attempted, and if the
// style fails, the pointer file is already in the folder.
Status MouseRecorder::writeFilesToPackage(const std::string& packagePath) const {
    std::filesystem::path folder(packagePath);
    Status positions = writePositionToFile((folder / std::string(mouseFileName)).string());
    if (!positions) return fail("The pointer data cannot be written: " + positions.error());
    Status style = writeMouseVisualizationToFile((folder / std::string(mouseVisualizationFileName)).string());
    if (!style) return fail("The mouse visualization cannot be written: " + style.error());
    return {};
}

} // namespace vtl
