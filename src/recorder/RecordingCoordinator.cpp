/*
 * Carries one recording through its states, created, prepared, started, running, stopping and
 * done, on the main thread. Prepare works out the area and builds the recorders. Start sets them
 * running, but recorded time begins only when the last pending recorder reports data through
 * recorderStartedProducingData. A stop halts each recorder at one shared time, completes the movie
 * writers and finalizes; each recorder then answers with recorderDone, and the last answer writes
 * the pause list and informs the delegate. Recorder threads share the recorder sets under mutex_,
 * and work they cause is queued to the main thread, where it runs only while the coordinator still
 * exists.
 */
#include "recorder/RecordingCoordinator.h"

#include "platform/capture/FrontWindow.h"
#include "platform/capture/PointerMonitor.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchTimer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/VTLMallocPool.h"
#include "platform/ipc/DistributedNotificationCenter.h"
#include "platform/ipc/ScreenSaverInhibitor.h"
#include "platform/ipc/VistrelBusNames.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace vtl {

namespace fs = std::filesystem;

namespace {

// Both limits are inclusive: 2 and 120 are accepted, 1 and 121 make the prepare fail.
constexpr int minimumFrameRate = 2;
constexpr int maximumFrameRate = 120;

// Fills in only the members the caller left empty, so a caller can replace one service and keep
// the rest. The window and status item factories are not filled in here; the code that uses them
// tests for an empty one.
RecordingCoordinatorServices withDefaults(RecordingCoordinatorServices services) {
    if (!services.clockSeconds) services.clockSeconds = [] { return monotonicSeconds(); };
    if (!services.screens) services.screens = [] { return listScreens(); };
    if (!services.makeScreenRecorder)
        services.makeScreenRecorder = [](RecordingCoordinator& coordinator,
                                         const ScreenRecorderOptions& options) {
            return createGrabberScreenRecorder(coordinator, options);
        };
    if (!services.scheduleAfter)
        services.scheduleAfter = [](double delaySeconds,
                                    std::function<void()> task) -> std::function<void()> {
            std::shared_ptr<DispatchTimer> timer = DispatchTimer::scheduleOnce(delaySeconds, std::move(task));
            // The returned closure shares ownership of the timer, so cancelling stays valid for as
            // long as the caller keeps the closure.
            return [timer] { timer->cancel(); };
        };
    if (!services.postNotification)
        services.postNotification = [](std::string_view name) {
            static DistributedNotificationCenter* center = new DistributedNotificationCenter();
            center->post(name);
        };
    if (!services.suppressScreenSaver)
        services.suppressScreenSaver = [](bool hold) {
            // One inhibitor is made at the first call and kept for the life of the process, so the
            // object that releases the screen saver is the one that took hold of it.
            static ScreenSaverInhibitor* inhibitor = new ScreenSaverInhibitor();
            std::string error;
            bool ok =
                hold ? inhibitor->inhibit("Vistrel", "Vistrel Recording", error) : inhibitor->release(error);
            if (!ok) logMessage(error);
            return ok;
        };
    if (!services.makeMouseRecorder)
        services.makeMouseRecorder = [](RecordingCoordinator& coordinator, int frameRate) {
            // Without a pointer monitor a mouse recorder is still made, with a null monitor, so
            // the prepare goes on and the failure is only logged.
            Result<std::unique_ptr<PointerMonitor>> monitor = openPointerMonitor();
            if (!monitor) logMessage("The pointer cannot be followed: " + monitor.error());
            return std::make_unique<MouseRecorder>(coordinator, coordinator,
                                                   monitor ? std::move(monitor).value() : nullptr, frameRate);
        };
    if (!services.makeFrontWindowSource)
        services.makeFrontWindowSource = []() -> WindowFrameReader::FrameSource {
            auto finder = FrontWindowFinder::open(nullptr, currentProcessID());
            if (!finder) {
                logMessage("The front window cannot be followed: " + finder.error());
                return {};
            }
            // The finder moves into a shared pointer because a std::function needs a closure that
            // can be copied.
            std::shared_ptr<FrontWindowFinder> shared(std::move(finder).value());
            return [shared] { return shared->frontWindowFrame(); };
        };
    return services;
}

// Removes every element equal to the value and keeps the order of the others; a value that is not
// in the list changes nothing.
template <typename T> void eraseValue(std::vector<T>& items, const T& value) {
    items.erase(std::remove(items.begin(), items.end(), value), items.end());
}

template <typename T> bool containsValue(const std::vector<T>& items, const T& value) {
    return std::find(items.begin(), items.end(), value) != items.end();
}

} // namespace

RecordingCoordinator::RecordingCoordinator(RecordingCoordinatorDelegate& delegate, Services services)
    : delegate_(delegate)
    , services_(withDefaults(std::move(services))) {}

// The timers go first so that none fires into a half-destroyed object. The window reader goes
// before the recorders because it reports to the mouse recorder, and the writers go last because
// the recorders share them.
RecordingCoordinator::~RecordingCoordinator() {
    if (statusItemTimer_) statusItemTimer_->cancel();
    if (cancelTimeout_) cancelTimeout_();
    if (cancelStartWait_) cancelStartWait_();
    if (cancelSilentCheck_) cancelSilentCheck_();
    if (holdsScreenSaver_) services_.suppressScreenSaver(false);
    // A recording still running when the program ends is stopped so its threads end before the
    // encode queue goes; its files then hold every complete frame.
    if (screenRecorder_ && state_ != State::done && state_ != State::created) screenRecorder_->stopRecord();
    windowFrameReader_.reset();
    screenRecorder_.reset();
    otherRecorders_.clear();
    additionalAudioVideoWriter_.reset();
    iosDeviceWriter_.reset();
}

// Queues the task with a weak reference to lifetime_ and drops it when the coordinator has gone by
// the time it runs. The test is enough because the coordinator is used on the main thread, so it
// is not destroyed while the task runs there.
void RecordingCoordinator::onMainThread(std::function<void()> task) {
    std::weak_ptr<int> alive = lifetime_;
    DispatchQueue::mainQueue()->async([alive, task = std::move(task)] {
        if (alive.lock()) task();
    });
}

// Guards a delayed task in the same way as onMainThread. The result cancels the task; a caller
// that discards it must have the task check the state for itself.
std::function<void()> RecordingCoordinator::scheduleGuarded(double delaySeconds, std::function<void()> task) {
    std::weak_ptr<int> alive = lifetime_;
    return services_.scheduleAfter(delaySeconds, [alive, task = std::move(task)] {
        if (alive.lock()) task();
    });
}

// Serves both a failed prepare and a discarded one. The raw pointers into otherRecorders_ are
// cleared along with their owners, so that later null checks on them stay truthful. It leaves the
// recorder sets alone: a caller that has filled them must empty them first.
void RecordingCoordinator::releasePreparedParts() {
    windowFrameReader_.reset();
    desktopCover_.reset();
    externalISightWindow_.reset();
    mouseRecorder_ = nullptr;
    if (screenRecorder_) screenRecorder_->stopRecord();
    screenRecorder_.reset();
    otherRecorders_.clear();
    systemAudioRecorder_ = nullptr;
    cameraRecorder_ = nullptr;
    iosRecorder_ = nullptr;
    additionalAudioVideoWriter_.reset();
    iosDeviceWriter_.reset();
}

// Removes the package folder only if this prepare created it; an empty folder that was there
// before stays. Callers return the result directly, which ends the prepare with the message.
Failure RecordingCoordinator::failPrepare(std::string message) {
    releasePreparedParts();
    if (createdPackageFolder_) {
        std::error_code ignored;
        fs::remove_all(recordPath_, ignored);
        createdPackageFolder_ = false;
    }
    logMessage(message);
    return fail(std::move(message));
}

Status RecordingCoordinator::prepareWithInfoDictionary(const PropertyList& info) {
    // Uses fail and not failPrepare: the latter would release the recorders and delete the folder
    // of the recording that is already prepared or running.
    if (state_ != State::created) return fail("This recording has already been prepared.");
    std::vector<std::string> problems;
    RecordingSettings settings = RecordingSettings::fromDictionary(info, problems);
    for (const std::string& problem : problems)
        logMessage(problem);

    // The iOS mode leaves before the checks below, so the limits on frame rate, path, screen and
    // area are not applied to it here.
    if (settings.recordMode == RecordMode::IOSDevice) return prepareIOSDevice(settings);
    if (!isKnownRecordMode(settings.recordMode))
        return failPrepare("The record mode " + std::to_string(static_cast<int>(settings.recordMode)) +
                           " is unknown.");
    if (settings.frameRate < minimumFrameRate || settings.frameRate > maximumFrameRate)
        return failPrepare("The frame rate " + std::to_string(settings.frameRate) + " cannot be recorded.");
    if (!isKnownRecordQuality(settings.recordQuality)) {
        logMessage("The record quality " + std::to_string(static_cast<int>(settings.recordQuality)) +
                   " is unknown; 2 is used.");
        settings.recordQuality = RecordQuality::High;
    }
    if (settings.path.empty() || !fs::path(settings.path).is_absolute())
        return failPrepare("The recording has no absolute package path.");

    // The screen and the area on it.
    Result<std::vector<ScreenDescription>> screens = services_.screens();
    if (!screens) return failPrepare("The screens cannot be listed: " + screens.error());
    if (screens->empty()) return failPrepare("The screens cannot be listed: there are none.");
    // The negative test comes first because the cast would turn -1 into a huge unsigned index.
    if (settings.recordScreenIndex < 0 ||
        static_cast<std::size_t>(settings.recordScreenIndex) >= screens->size())
        return failPrepare("There is no screen " + std::to_string(settings.recordScreenIndex) + ".");
    screen_ = (*screens)[static_cast<std::size_t>(settings.recordScreenIndex)];
    // The first screen is the reference for the global coordinates that
    // convertPointFromCarbonCoordinatesToMovieCoordinates flips, whichever screen is recorded.
    referenceScreenFrame_ = screens->front().frame;
    scaling_ = static_cast<float>(screen_.backingScaleFactor);
    const Rect screenBounds(0, 0, screen_.frame.width(), screen_.frame.height());
    Rect area = screenBounds;
    // An empty rectangle means the whole screen in full screen mode only; in the other modes it
    // stays empty and is refused below. The subtraction turns global coordinates into ones
    // relative to the recorded screen.
    if (!(settings.recordMode == RecordMode::FullScreen && settings.recordRect.isEmpty()))
        area = Rect(settings.recordRect.minX() - screen_.frame.minX(),
                    settings.recordRect.minY() - screen_.frame.minY(), settings.recordRect.width(),
                    settings.recordRect.height());
    // Only what lies on the screen can be recorded, in whole points.
    double left = std::max(std::floor(area.minX()), 0.0), bottom = std::max(std::floor(area.minY()), 0.0);
    // Edges are rounded down, not the width. With a screen starting at x 1920, a rectangle at x
    // 2020.5 with width 640.2 covers 100.5 to 740.7 on the screen; that becomes 100 to 740, a
    // width of 640.
    double right = std::min(std::floor(area.maxX()), screenBounds.width());
    double top = std::min(std::floor(area.maxY()), screenBounds.height());
    if (right - left < 1 || top - bottom < 1)
        return failPrepare("The area to record " + stringFromRect(settings.recordRect) +
                           " does not lie on the screen.");
    area_ = Rect(left, bottom, right - left, top - bottom);
    // Stored before any recorder is made: the recorders get this coordinator and read the area,
    // path and settings from it.
    settings_ = settings;

    if (Status made = createPackageFolder(settings); !made) return made;

    ScreenRecorderOptions options;
    options.frameRate = settings.frameRate;
    options.recordMode = settings.recordMode;
    options.recordQuality = settings.recordQuality;
    options.windowNumber = settings.windowNumber;
    auto screenRecorder = services_.makeScreenRecorder(*this, options);
    if (!screenRecorder) return failPrepare("The screen cannot be recorded: " + screenRecorder.error());
    // Success with a null recorder is refused as well, since the code below dereferences it
    // without a test.
    if (!*screenRecorder) return failPrepare("The screen cannot be recorded.");
    screenRecorder_ = std::move(screenRecorder).value();

    if (!settings.mouseVisualization.empty()) {
        auto decoded = MouseVisualization::unarchive(settings.mouseVisualization);
        if (decoded)
            mouseVisualization_ = decoded.value();
        else
            logMessage("The mouse visualization of the recording cannot be read: " + decoded.error());
    }
    prepareMouseAndOverlays();
    prepareAudioAndVideo(settings);

    {
        // Every recorder starts out pending, so the real start needs data from each of them. The
        // screen recorder also enters allRecorders_ at once, which is why
        // recorderStartedProducingData checks for duplicates before it adds one.
        std::lock_guard lock(mutex_);
        recorders_.push_back(screenRecorder_.get());
        allRecorders_.push_back(screenRecorder_.get());
        for (auto& recorder : otherRecorders_)
            recorders_.push_back(recorder.get());
        pendingRecorders_ = recorders_;
    }
    // The pool limit is one second of pixels: 30 frames of 1280 by 960 give 36,864,000. The
    // product is formed in 64 bits, so a large area at a high rate does not overflow an int.
    Rect physical = physicalAreaOnRecordingScreenRect();
    VTLMallocPool::sharedInstance().setMaxMemory(static_cast<std::uint64_t>(settings.frameRate) *
                                                 static_cast<std::uint64_t>(physical.width()) *
                                                 static_cast<std::uint64_t>(physical.height()));
    setUpStatusItem(settings);
    // Set last, so a prepare that fails on the way leaves the state at created.
    state_ = State::prepared;
    return {};
}

Status RecordingCoordinator::createPackageFolder(const RecordingSettings& settings) {
    // The package folder; its parent must exist, and an earlier recording is never replaced.
    recordPath_ = settings.recordPath();
    std::error_code ec;
    // An existing empty folder is accepted and createdPackageFolder_ stays false, which later
    // keeps failPrepare and discardPreparedRecording from deleting the folder itself.
    if (fs::exists(recordPath_, ec)) {
        if (!fs::is_directory(recordPath_, ec) || !fs::is_empty(recordPath_, ec))
            return failPrepare("Something is already stored at " + recordPath_ + ".");
    } else {
        // create_directory makes one level only, so a missing parent folder ends in the failure
        // below.
        if (!fs::create_directory(recordPath_, ec))
            return failPrepare("The recording folder " + recordPath_ + " cannot be created: " + ec.message());
        createdPackageFolder_ = true;
    }
    return {};
}

void RecordingCoordinator::setUpStatusItem(const RecordingSettings& settings) {
    if (settings.showStatusItem && services_.makeStatusItem) {
        RecorderStatusItemActions actions;
        // The item's menu actions may arrive after the coordinator has gone, so each holds a weak
        // reference and checks it before using this.
        std::weak_ptr<int> alive = lifetime_;
        actions.stop = [this, alive] {
            if (alive.lock()) stopRecording();
        };
        actions.pause = [this, alive] {
            if (alive.lock()) pauseRecording();
        };
        actions.resume = [this, alive] {
            if (alive.lock()) resumeRecording();
        };
        statusItem_ = services_.makeStatusItem(std::move(actions));
        // With the display mode Nothing the item appears without a title and no timer runs.
        if (statusItem_ && settings.recorderDisplayMode != RecorderDisplayMode::Nothing) {
            statusItem_->setTitle("");
            statusItemTimer_ = DispatchTimer::scheduleRepeating(1.0, [this, alive] {
                if (alive.lock()) updateStatusItem();
            });
        }
    }
}

void RecordingCoordinator::prepareMouseAndOverlays() {
    const RecordingSettings& settings = settings_;
    if (services_.makeMouseRecorder) {
        std::unique_ptr<MouseRecorder> mouse = services_.makeMouseRecorder(*this, settings.frameRate);
        if (mouse) {
            // Without a readable visualization clicks count as visualized.
            mouse->setMouseVisualization(settings.mouseVisualization,
                                         mouseVisualization_ ? mouseVisualization_->visualizesClicks : true);
            mouse->setRecordMouseTrack(settings.recordMouse);
            mouse->setButtonNames(settings.buttonNames);
            mouseRecorder_ = mouse.get();
            otherRecorders_.push_back(std::move(mouse));
        }
    }
    // Front window frames are followed only for full screen recordings, and only when a mouse
    // recorder exists to receive them. The reader keeps a plain pointer to that recorder, so it
    // must be stopped or destroyed first.
    if (settings.recordMode == RecordMode::FullScreen && mouseRecorder_) {
        windowFrameReader_ = std::make_unique<WindowFrameReader>(
            screen_.frame, services_.makeFrontWindowSource ? services_.makeFrontWindowSource() : nullptr);
        windowFrameReader_->setFrameRate(settings.frameRate);
        windowFrameReader_->setFrontWindowObserver(mouseRecorder_);
        windowFrameReader_->startObserving();
    }

    if (!settings.desktopFillColor.empty()) {
        std::string text(settings.desktopFillColor.begin(), settings.desktopFillColor.end());
        if (auto color = parseDesktopFillColor(text))
            desktopFillColor_ = *color;
        else
            logMessage("The desktop colour \"" + text +
                       "\" cannot be read; the desktop is covered in black.");
    }
    if (settings.hideDesktop) {
        if (!services_.makeDesktopCover) {
            logMessage("The desktop is not covered while recording.");
        } else {
            DesktopCoverOptions cover;
            cover.screenX11 = screen_.x11Frame;
            cover.color = desktopFillColor_;
            cover.hideIcons = settings.hideDesktopIcons;
            cover.imagePath = settings.desktopBackgroundImage;
            cover.stretchMode = settings.desktopImageStretchMode;
            desktopCover_ = services_.makeDesktopCover(cover);
        }
    }
}

// Turns the area's y, counted up from the screen's bottom, into X11's y, counted down from the
// top. On a screen 1080 high at the X11 origin, an area at y 100 with height 480 starts at 1080 -
// 100 - 480 = 500.
Rect RecordingCoordinator::areaX11() const {
    return Rect(screen_.x11Frame.minX() + area_.minX(),
                screen_.x11Frame.minY() + screen_.frame.height() - area_.minY() - area_.height(),
                area_.width(), area_.height());
}

void RecordingCoordinator::updateStatusItem() {
    if (!statusItem_) return;
    // Stays empty until the real start, so the title can tell a recording that has not begun from
    // one at zero seconds.
    std::optional<double> elapsed;
    double start = recordStartTime_.load();
    // While paused the time stands still.
    if (start != 0) elapsed = (isPaused() ? pauseStartTime_ : now()) - start;
    statusItem_->setTitle(
        recorderStatusTitle(settings_.recorderDisplayMode, elapsed, sizeOfEntireRecordingSoFar()));
}

// Converts points to pixels: at scaling 2 the area (100, 100, 640, 480) becomes (200, 200, 1280,
// 960).
Rect RecordingCoordinator::physicalAreaOnRecordingScreenRect() const {
    if (scaling_ == 1.0f) return area_;
    return Rect(area_.minX() * scaling_, area_.minY() * scaling_, area_.width() * scaling_,
                area_.height() * scaling_);
}

// Multiplies by the screen's scaling, so points go in and pixels come out: at scaling 2, (10, 20)
// becomes (20, 40).
Point RecordingCoordinator::unscaledRecordingScreenPoint(Point point) const {
    if (scaling_ == 1.0f) return point;
    return Point{point.x * scaling_, point.y * scaling_};
}

Point RecordingCoordinator::convertPointFromCarbonCoordinatesToMovieCoordinates(Point point) const {
    const Rect& screen = screen_.frame;
    const Rect& ref = referenceScreenFrame_;
    // The area is kept y up from the screen's bottom, so the point's height above the screen's
    // bottom less the area's bottom is its height in the area.
    float x = static_cast<float>(point.x - screen.minX() - area_.minX());
    float refTop = static_cast<float>(ref.minY() + ref.height());
    // With one screen 1080 high at the origin and an area at (100, 100), the point (300, 600)
    // gives x 200 and y 1080 - 600 - 0 - 100 = 380; at scaling 2 that is (400, 760). Points
    // outside the area are not clipped and can come out negative.
    float y = refTop - static_cast<float>(point.y) - static_cast<float>(screen.minY()) -
              static_cast<float>(area_.minY());
    if (scaling_ == 1.0f) return Point{x, y};
    return Point{x * scaling_, y * scaling_};
}

std::uint64_t RecordingCoordinator::sizeOfEntireRecordingSoFar() const {
    std::uint64_t bytes = sizeOfAdditionalAudioAndVideo() + sizeOfSystemAudio();
    if (screenRecorder_) bytes += screenRecorder_->bytesWrittenSoFar();
    return bytes;
}

// Lets the sound be opened ahead of the start; startRecording asks again, which is harmless
// because the routing is opened once.
void RecordingCoordinator::startAudioRouting() {
    if (state_ == State::prepared) startSystemAudioRouting();
}

void RecordingCoordinator::startRecording() {
    if (state_ != State::prepared) {
        logMessage("The recording cannot be started: it is not prepared or has started already.");
        return;
    }
    // Must be set before any recorder runs: the first data can arrive at once, and
    // startRealRecordOnMainThread gives up unless it finds this state.
    state_ = State::started;
    startSystemAudioRouting();
    cancelSilentCheck_ = scheduleGuarded(silentRecorderSeconds, [this] {
        cancelSilentCheck_ = nullptr;
        leaveOutSilentRecorders();
    });
    std::vector<Recorder*> recorders;
    {
        std::lock_guard lock(mutex_);
        // The loops run on a copy without the lock, because recorders report from their own
        // threads and those calls need the mutex.
        recorders = recorders_;
    }
    // All process queues run before the first recorder starts.
    for (Recorder* recorder : recorders)
        recorder->startProcessQueue();
    for (Recorder* recorder : recorders)
        recorder->startRecord();
}

// The sets hold the screen recorder and not its grabber, so the grabber's calls are passed on in
// the recorder's name.
bool RecordingCoordinator::recorderStartedProducingData(VTL3RecordImageGrabber&) {
    return screenRecorder_ ? recorderStartedProducingData(*screenRecorder_) : false;
}

void RecordingCoordinator::recorderDone(VTL3RecordImageGrabber&) {
    if (screenRecorder_) recorderDone(*screenRecorder_);
}

// Answers whether the real start has been decided. With two recorders the first to deliver gets
// false and the second gets true, as does every call after that. The lock makes sure that only one
// call sees the pending list run empty and triggers the start.
bool RecordingCoordinator::recorderStartedProducingData(Recorder& recorder) {
    std::lock_guard lock(mutex_);
    if (realStartTriggered_) return true;
    if (containsValue(pendingRecorders_, &recorder)) {
        eraseValue(pendingRecorders_, &recorder);
        if (!containsValue(allRecorders_, &recorder)) allRecorders_.push_back(&recorder);
    }
    if (!pendingRecorders_.empty()) return false;
    realStartTriggered_ = true;
    startMovieWritersLocked();
    // The start time is fixed on the delivering thread, so a delay in the main queue does not
    // shift the beginning of the recording.
    recordStartTime_.store(now());
    onMainThread([this] { startRealRecordOnMainThread(); });
    return true;
}

void RecordingCoordinator::startRealRecordOnMainThread() {
    std::vector<Recorder*> recorders;
    {
        std::lock_guard lock(mutex_);
        // A stop that gave up waiting has finished the recording already.
        if (state_ != State::started) return;
        state_ = State::running;
        recorders = allRecorders_;
    }
    // The recording really runs now, so the timers that watch for a missing start are dropped.
    if (cancelStartWait_) {
        cancelStartWait_();
        cancelStartWait_ = nullptr;
    }
    if (cancelSilentCheck_) {
        cancelSilentCheck_();
        cancelSilentCheck_ = nullptr;
    }
    // Every recorder counts from the start decided when the last one delivered, not from when
    // this call reaches it.
    const double start = recordStartTime_.load();
    for (Recorder* recorder : recorders)
        recorder->setWriteToMovieAt(start);
    if (windowFrameReader_) windowFrameReader_->readWindowFrameOnce();
    if (settings_.showRecordAreaWhileRecording) {
        if (services_.makeRecordAreaFrame)
            recordAreaFrame_ =
                services_.makeRecordAreaFrame(RecordAreaFrameOptions{screen_.x11Frame, areaX11()});
        else
            logMessage("The recorded area is not framed while recording.");
    }
    if (settings_.suppressScreensaver) {
        holdsScreenSaver_ = services_.suppressScreenSaver(true);
        if (!holdsScreenSaver_) logMessage("The screen saver cannot be suppressed during the recording.");
    }
    if (settings_.recordTimeoutSeconds > 0)
        cancelTimeout_ = scheduleGuarded(settings_.recordTimeoutSeconds, [this] { stopRecording(); });
    // A stop that came too early is asked for again here and now falls under the minimum length,
    // so it is normally put off and not carried out at once.
    if (stopWanted_) stopRecording();
}

void RecordingCoordinator::pauseResumeRecord() {
    promotePaused(!isPaused());
}

void RecordingCoordinator::promotePaused(bool paused) {
    if (!isMainThread()) {
        onMainThread([this, paused] { promotePaused(paused); });
        return;
    }
    // Only a running recording has a time base to pause.
    if (state_ != State::running) return;
    // A resume still waiting for the device counts as paused, so another pause request during the
    // wait ends here.
    if (paused == isPaused()) return;
    double time = now();
    if (paused) {
        pauseStartTime_ = time;
        services_.postNotification(remoteRecorderDidPauseNotification);
        // The pause is stored as recorded time, without earlier pauses, because recordStartTime_
        // has already been moved past them.
        pauseTimes_.beginPause(time - recordStartTime_.load());
    } else {
        services_.postNotification(remoteRecorderDidResumeNotification);
    }
    if (statusItem_) statusItem_->setPaused(paused);
    if (!paused && iosRecorder_) {
        // The device resumes at its next sync picture, which completes the resume (unpause).
        waitingToBeUnpaused_ = true;
        delegate_.setWaitingForUnpause(true);
        return;
    }
    applyPaused(paused, time);
}

// Moves the start forward by the length of the pause, so that now minus start leaves the pause
// out. With a start at 100, a pause at 110 and a resume at 115, the start becomes 105, and at 120
// the recorded time is 15 seconds. Recorders hear of it after the shift, with the same time.
void RecordingCoordinator::applyPaused(bool paused, double time) {
    if (!paused) {
        recordStartTime_.store(recordStartTime_.load() + (time - pauseStartTime_));
        pauseTimes_.endPause(time - pauseStartTime_);
    }
    currentlyPaused_ = paused;
    std::vector<Recorder*> recorders;
    {
        std::lock_guard lock(mutex_);
        recorders = recorders_;
    }
    for (Recorder* recorder : recorders)
        recorder->setPausedAt(paused, time);
}

bool RecordingCoordinator::unpause() {
    // The exchange lets a single caller claim the waiting resume; others get false.
    if (!waitingToBeUnpaused_.exchange(false)) return false;
    // The device's thread asks; the bookkeeping happens on the main thread with this moment's time.
    const double time = now();
    // Keeps isPaused true until the queued task has moved the start time; otherwise the recording
    // would look resumed while its times still included the pause.
    resumeWaiting_ = true;
    onMainThread([this, time] {
        resumeWaiting_ = false;
        applyPaused(false, time);
        delegate_.setWaitingForUnpause(false);
    });
    return true;
}

void RecordingCoordinator::iOSRecordingResolutionChangeToSize(Size sizePixels) {
    // Taken on the calling thread so that waiting in the main queue does not delay the recorded
    // moment of the change.
    const double time = now();
    onMainThread(
        [this, time, sizePixels] { pauseTimes_.addSizeChange(time - recordStartTime_.load(), sizePixels); });
}

// What happens depends on the state: nothing before the start or once stopping, a limited wait
// while started, and a put-off or immediate stop while running.
void RecordingCoordinator::stopRecording() {
    if (!isMainThread()) {
        onMainThread([this] { stopRecording(); });
        return;
    }
    std::unique_lock lock(mutex_);
    if (state_ == State::created || state_ == State::prepared || state_ == State::stopping ||
        state_ == State::done)
        return;
    if (state_ == State::started) {
        // No real start yet: wait for it, but not for ever.
        stopWanted_ = true;
        // Repeated stop requests share the first timer, so they do not lengthen the wait.
        if (!cancelStartWait_)
            cancelStartWait_ = scheduleGuarded(startWaitSeconds, [this] {
                cancelStartWait_ = nullptr;
                if (state_ != State::started) return;
                logMessage("Not every recorder delivered data; the recording stops without them.");
                performStop();
            });
        return;
    }
    // A stop 2 seconds after the start is put off by 5 - 2 = 3 seconds. Further requests in that
    // time are absorbed by stopPerformSet_.
    double elapsed = now() - recordStartTime_.load();
    if (elapsed < minimumRecordingSeconds) {
        if (!stopPerformSet_) {
            stopPerformSet_ = true;
            // The put-off stop happens whatever the clock says then (a pause in between must not
            // make it wait again and lose it).
            scheduleGuarded(minimumRecordingSeconds - elapsed, [this] {
                // This timer's cancel function is not kept, so the state check is what makes it do
                // nothing when a failure has stopped the recording sooner.
                if (state_ == State::running) performStop();
            });
        }
        return;
    }
    // Released before the stop, because the screen recorder waits there for its capture thread,
    // which may itself need the mutex to report.
    lock.unlock();
    performStop();
}

void RecordingCoordinator::stopRecordingAfterFailure(const std::string& reason) {
    if (!isMainThread()) {
        onMainThread([this, reason] { stopRecordingAfterFailure(reason); });
        return;
    }
    // Only the first reason is shown: what follows from it adds nothing.
    if (!failureReported_) {
        failureReported_ = true;
        delegate_.presentRecordError(reason);
    }
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::started && state_ != State::running) return;
    }
    // Every frame from here on would be lost: no minimum length, no waiting for a real start.
    performStop();
}

// Ends the recording whatever its length. The order matters: all recorders stop, pending frames
// are finished, the mouse files are written, the shared movie writers complete, and only then are
// the recorders finalized.
void RecordingCoordinator::performStop() {
    std::vector<Recorder*> recorders;
    {
        std::lock_guard lock(mutex_);
        // Checked and changed under one lock, so of several stops arriving by different routes
        // only the first goes on.
        if (state_ == State::stopping || state_ == State::done) return;
        state_ = State::stopping;
        recorders = recorders_;
    }
    // One end for every recorder: stopping one (the screen waits for its capture thread) must not
    // move the end of those stopped after it.
    const double stopTime = now();
    if (cancelTimeout_) {
        cancelTimeout_();
        cancelTimeout_ = nullptr;
    }
    if (cancelStartWait_) {
        cancelStartWait_();
        cancelStartWait_ = nullptr;
    }
    if (cancelSilentCheck_) {
        cancelSilentCheck_();
        cancelSilentCheck_ = nullptr;
    }
    for (Recorder* recorder : recorders)
        recorder->stopRecordAt(stopTime);
    delegate_.unregisterHotkeys();
    if (externalISightWindow_) externalISightWindow_->hide();
    // The follower reports into the mouse recorder's lists: it ends before they are written.
    if (windowFrameReader_) windowFrameReader_->stopObserving();
    if (services_.makeWaitWindow) waitWindow_ = services_.makeWaitWindow();
    delegate_.showFinishingRecord();
    // A second pass, run once every recorder has been told to stop.
    for (Recorder* recorder : recorders)
        recorder->finishPendingFrames();
    if (mouseRecorder_) {
        Status written = mouseRecorder_->writeFilesToPackage(recordPath_);
        // A failure here is only logged, so the movies are still completed.
        if (!written) logMessage(written.error());
    }
    // The cover and the area frame stay up until capture has ended, so their removal does not show
    // in the recorded frames.
    desktopCover_.reset();
    recordAreaFrame_.reset();
    if (holdsScreenSaver_) {
        if (!services_.suppressScreenSaver(false)) logMessage("The screen saver could not be let go again.");
        // Cleared even when the release failed, so the destructor does not try again.
        holdsScreenSaver_ = false;
    }
    finishMovieWriters([this] { finishRecordings(); });
}

void RecordingCoordinator::finishRecordings() {
    std::vector<Recorder*> recorders;
    {
        std::lock_guard lock(mutex_);
        // A copy is needed because a recorder may call recorderDone during finalizeRecord, which
        // erases it from recorders_ in the middle of the loop.
        recorders = recorders_;
    }
    for (Recorder* recorder : recorders)
        recorder->finalizeRecord();
}

void RecordingCoordinator::recorderDone(Recorder& recorder) {
    if (!isMainThread()) {
        onMainThread([this, &recorder] { recorderDone(recorder); });
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // A recorder that reports twice, or that was left out earlier, is ignored; the end below
        // is therefore reached once, by the last one remaining.
        if (!containsValue(recorders_, &recorder)) return;
        eraseValue(recorders_, &recorder);
        if (!recorders_.empty()) return;
    }
    // A pause still open at the end is not stored.
    Status written = pauseTimes_.writeToPackage(recordPath_);
    if (!written) logMessage("The pause list cannot be written: " + written.error());
    services_.postNotification(movieFinishedNotification);

    // With an error to show the main application gets no result, and the error follows it.
    std::optional<PropertyList> doneInfo;
    // The result stays empty when an error is waiting to be shown. In the iOS mode the length and
    // size are taken from the device's movie in place of the screen recorder's.
    if (errorToShow() == 0) {
        double duration = screenRecorder_ ? screenRecorder_->durationSeconds() : 0;
        std::optional<Size> size = screenRecorder_ ? screenRecorder_->sizePixels() : std::nullopt;
        if (settings_.recordMode == RecordMode::IOSDevice) iOSDeviceMovieFacts(duration, size);
        doneInfo =
            doneInfoDictionary(duration, static_cast<unsigned>(static_cast<int>(settings_.recordMode)), size);
    }
    state_ = State::done;
    waitWindow_.reset();
    if (statusItemTimer_) statusItemTimer_->cancel();
    statusItemTimer_.reset();
    if (statusItem_) {
        // The stop may have come from the item's own menu, which is still delivering that choice:
        // the item goes once the main thread is back from it.
        std::shared_ptr<RecorderStatusItem> finished(std::move(statusItem_));
        DispatchQueue::mainQueue()->async([finished] {});
    }
    // Comes last because the delegate owns the coordinator and may let go of it in this call; no
    // member is used afterwards.
    delegate_.doneRecordingWithInfo(doneInfo);
}

void RecordingCoordinator::discardPreparedRecording() {
    if (state_ != State::prepared) return;
    {
        // The sets hold plain pointers, so they are emptied before releasePreparedParts destroys
        // the recorders.
        std::lock_guard lock(mutex_);
        recorders_.clear();
        allRecorders_.clear();
        pendingRecorders_.clear();
    }
    releasePreparedParts();
    if (statusItemTimer_) statusItemTimer_->cancel();
    statusItemTimer_.reset();
    statusItem_.reset();
    std::error_code ignored;
    if (createdPackageFolder_) {
        fs::remove_all(recordPath_, ignored);
        createdPackageFolder_ = false;
    } else {
        // The folder existed before and was empty when prepare accepted it, so only its contents
        // go. They are listed first because deleting entries during a directory iteration leaves
        // open what the iterator still returns.
        std::vector<fs::path> made;
        for (const fs::directory_entry& entry : fs::directory_iterator(recordPath_, ignored))
            made.push_back(entry.path());
        for (const fs::path& path : made)
            fs::remove_all(path, ignored);
    }
    // Back at created, so the coordinator accepts another prepare.
    state_ = State::created;
}

void RecordingCoordinator::stopObservingAndSession() {
    if (windowFrameReader_) windowFrameReader_->stopObserving();
}

void RecordingCoordinator::setPlayIOSAudio(bool on) {
    if (iosRecorder_) iosRecorder_->setForwardAudio(on);
}

void RecordingCoordinator::setPlayIOSVideo(bool on) {
    if (iosRecorder_) iosRecorder_->setForwardVideo(on);
    // Switching the video off also sets the delegate's surface to 0, even without an iOS recorder.
    if (!on) delegate_.setSurfaceID(0);
}

} // namespace vtl
