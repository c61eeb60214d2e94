// The coordinator's sound and camera recorders: the system's sound, audio devices and the camera,
// the shared writer of "additionalAudioAndVideo.mov", and recorders that never deliver.

#include "platform/audio/AudioHardware.h"
#include "platform/capture/Camera.h"
#include "platform/capture/MobileDevice.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MovieWriterQueue.h"
#include "recorder/CoordinatedAudioDeviceRecorder.h"
#include "recorder/IOSDeviceLivePicture.h"
#include "recorder/IOSDeviceMovieInputs.h"
#include "recorder/RecordingCoordinator.h"
#include "recorder/VTLCameraRecorder.h"
#include "recorder/VTLSystemAudioRecorder.h"
#include "recorder/VTLiOSDeviceRecorder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace vtl {

namespace {

constexpr const char* additionalMovieFileName = "additionalAudioAndVideo.mov";

} // namespace

// Takes out entries equal to the pointer and keeps the order of the others. The list does not own
// its recorders, so nothing is destroyed, and a recorder that is not in the list changes nothing.
void RecordingCoordinator::eraseRecorder(std::vector<Recorder*>& recorders, Recorder* recorder) {
    recorders.erase(std::remove(recorders.begin(), recorders.end(), recorder), recorders.end());
}

// Prepares the system's sound first, then the audio devices, then the camera. A source that fails
// is noted and left out, so there is no result for the caller to check. recordPath_ must be set
// beforehand, since both the system sound recorder and the shared movie are placed by it.
void RecordingCoordinator::prepareAudioAndVideo(const RecordingSettings& settings) {
    std::shared_ptr<AudioHardware> hardware = services_.audioHardware;
    // The lifetime token is tested inside the main thread block, so an error still queued when the
    // coordinator goes away is dropped.
    auto reportError = [this, alive = std::weak_ptr<int>(lifetime_)](const std::string& message) {
        onMainThread([this, alive, message] {
            if (alive.lock()) presentRecordError(message);
        });
    };
    // What was asked for and cannot be recorded is logged and told to the main application (see
    // unrecordedRequests), never passed over in silence.
    auto unrecorded = [this](std::string message) {
        logMessage(message);
        unrecordedRequests_.push_back(std::move(message));
    };
    // A findAudioDevice service replaces this lookup entirely. Without one, hardware that was not
    // supplied is fetched on the first lookup and stays in the outer variable for later lookups
    // and the recorders below.
    auto findDevice = [&](const AudioDeviceToRecord& wanted) -> std::optional<CompositionAudioRecordDevice> {
        if (services_.findAudioDevice)
            return services_.findAudioDevice(wanted.persistentUID, wanted.audioStreamID);
        if (!hardware) hardware = AudioHardware::shared();
        return CompositionAudioRecordDevice::deviceWithPersistentDeviceUID(wanted.persistentUID,
                                                                           wanted.audioStreamID, *hardware);
    };

    // A wanted device sets the flag, joins kept or leaves a message. A microphone listed twice,
    // the system sound device and a missing device give one entry in kept, the flag set and one
    // message.
    bool systemAudio = false;
    std::vector<CompositionAudioRecordDevice> kept;
    for (const AudioDeviceToRecord& wanted : settings.audioDevicesToRecord) {
        std::optional<CompositionAudioRecordDevice> device = findDevice(wanted);
        if (!device) {
            unrecorded("The sound device " + wanted.persistentUID + " (stream " +
                       std::to_string(wanted.audioStreamID) + ") was not found, so it is not recorded.");
            continue;
        }
        // The name is tested before the channel count, so the system's sound is not turned away
        // for lack of input channels. A flag is enough because one recorder serves it however
        // often it is listed.
        if (device->name() == AudioHardware::systemAudioDeviceName) {
            systemAudio = true;
            continue;
        }
        if (device->deviceNumberOfChannels() < 1) {
            unrecorded("The sound device " + device->name() + " has no input, so it is not recorded.");
            continue;
        }
        // The same input chosen twice is recorded once.
        if (std::find(kept.begin(), kept.end(), *device) == kept.end()) kept.push_back(*device);
    }

    if (systemAudio) {
        VTLSystemAudioRecorder::Options options;
        options.hardware = hardware;
        options.clockSeconds = services_.clockSeconds;
        options.reportError = reportError;
        auto recorder = std::make_unique<VTLSystemAudioRecorder>(*this, std::move(options));
        // The plain pointer is taken before ownership moves to otherRecorders_. On failure the
        // recorder is destroyed with this block and systemAudioRecorder_ is not assigned; the
        // routing and size methods test it for null.
        if (Status prepared = recorder->prepareRecordingAtPath(recordPath_); prepared) {
            systemAudioRecorder_ = recorder.get();
            otherRecorders_.push_back(std::move(recorder));
        } else {
            unrecorded("The system's sound cannot be recorded: " + prepared.error());
        }
    }

    // With neither a camera nor a usable device no movie is created, which is why the size, start
    // and finish methods test the writer for null.
    if (!settings.recordISight && kept.empty()) return;
    const std::string moviePath = (std::filesystem::path(recordPath_) / additionalMovieFileName).string();
    MovieWriterOptions writerOptions;
    writerOptions.container = MovieContainer::QuickTime;
    auto writer = MovieWriterQueue::create(
        moviePath, "com.morlunesoftware.vistrel3.vistrelrecorder.additionalmovie", std::move(writerOptions));
    if (!writer) {
        // The devices in kept and the camera all depend on this one file, so they are given up
        // together with a single message. The system's sound, prepared above without this writer,
        // is not affected.
        unrecorded("The camera and audio devices cannot be recorded: " + writer.error());
        return;
    }
    additionalAudioVideoWriter_ = std::move(writer).value();
    // A findAudioDevice service can fill kept without the hardware having been fetched, so that is
    // made up for before the device recorders receive it.
    if (!hardware && !kept.empty()) hardware = AudioHardware::shared();
    for (const CompositionAudioRecordDevice& device : kept) {
        VTLAudioDeviceRecorderOptions options;
        options.clockSeconds = services_.clockSeconds;
        options.trackTitle = device.name();
        auto recorder = std::make_unique<VTLAudioDeviceRecorder>(device, additionalAudioVideoWriter_,
                                                                 hardware, std::move(options));
        otherRecorders_.push_back(
            std::make_unique<CoordinatedAudioDeviceRecorder>(std::move(recorder), *this, reportError));
    }
    if (settings.recordISight) prepareCamera(settings, reportError);
}

// Must run after additionalAudioVideoWriter_ is set, because the camera recorder is created on
// that writer. A failure is logged, added to unrecordedRequests_ and ends only this method, so
// audio devices already prepared stay in the recording.
void RecordingCoordinator::prepareCamera(const RecordingSettings& settings,
                                         const std::function<void(const std::string&)>& reportError) {
    auto open = services_.openCamera ? services_.openCamera : [](const std::string& uniqueID) {
        // Machines without a camera try the recorder with the test pattern.
        const char* stand_in = std::getenv("VISTREL_CAMERA");
        // The variable is consulted only when no openCamera service is given. If it is unset or
        // holds another value, the camera with the requested ID is opened.
        if (stand_in && std::string_view(stand_in) == "test-pattern")
            return Result<std::unique_ptr<Camera>>(makeTestPatternCamera(640, 480, 30));
        return openCamera(uniqueID);
    };
    Result<std::unique_ptr<Camera>> camera = open(settings.cameraDeviceUniqueID);
    if (!camera) {
        const std::string message = "The camera cannot be recorded: " + camera.error();
        logMessage(message);
        unrecordedRequests_.push_back(message);
        return;
    }
    VTLCameraRecorder::Options options;
    options.clockSeconds = services_.clockSeconds;
    // Handed over as a function because recordStartTime_ is stored when the real recording begins,
    // later than this. The captured coordinator owns the recorder through otherRecorders_.
    options.recordStartTime = [this] { return recordStartTime(); };
    options.reportError = reportError;
    auto recorder =
        VTLCameraRecorder::create(std::move(camera).value(), additionalAudioVideoWriter_, *this, options);
    if (!recorder) {
        logMessage(recorder.error());
        unrecordedRequests_.push_back(recorder.error());
        return;
    }
    // Read before the move on the next line, which empties the result's pointer. otherRecorders_
    // owns the recorder; cameraRecorder_ only points at it.
    cameraRecorder_ = recorder->get();
    otherRecorders_.push_back(std::move(recorder).value());
    // prepareIOSDevice sets iosRecorder_ before it calls prepareAudioAndVideo, and this test
    // relies on that order to open no camera window during an iOS device recording.
    if (settings.showISightOnSecondaryMonitor && !iosRecorder_) showCameraOnAnotherScreen();
}

// Opens at most one window. A failed screen query or a single screen just ends the method without
// a message, since the camera is recorded with or without the window.
void RecordingCoordinator::showCameraOnAnotherScreen() {
    if (!services_.makeCameraPreviewWindow || !cameraRecorder_) return;
    Result<std::vector<ScreenDescription>> screens = services_.screens();
    if (!screens || screens->size() < 2) return;
    for (const ScreenDescription& screen : *screens) {
        // For a screen at (1920, 0) of 2560 × 1440 the window's origin becomes 1920 + (2560 - 640)
        // / 2 = 2880 and 0 + (1440 - 480) / 2 = 480.
        if (screen.displayID == screen_.displayID) continue;
        // 640 × 480 in the middle of the first screen that is not recorded.
        const Rect content(screen.frame.minX() + (screen.frame.width() - 640) / 2,
                           screen.frame.minY() + (screen.frame.height() - 480) / 2, 640, 480);
        // The callback holds a plain pointer and no ownership, so the window must stop asking for
        // frames before the camera recorder is destroyed.
        VTLCameraRecorder* camera = cameraRecorder_;
        externalISightWindow_ = services_.makeCameraPreviewWindow(
            camera->camera().description().localizedName, content,
            [camera](std::vector<std::uint8_t>& pixels, int& width, int& height) {
                return camera->copyLatestFrame(pixels, width, height);
            });
        return;
    }
}

void RecordingCoordinator::startSystemAudioRouting() {
    if (systemAudioRecorder_) systemAudioRecorder_->startAudioRouting();
}

std::uint64_t RecordingCoordinator::sizeOfSystemAudio() const {
    return systemAudioRecorder_ ? systemAudioRecorder_->bytesInFile() : 0;
}

// Counts the shared movie only. The system's sound has its own count above, so adding the two
// counts nothing twice.
std::uint64_t RecordingCoordinator::sizeOfAdditionalAudioAndVideo() const {
    return additionalAudioVideoWriter_ ? additionalAudioVideoWriter_->bytesWritten() : 0;
}

// The caller must hold mutex_, as leaveOutSilentRecorders does. Writers already started are
// skipped, so a second call does not start them again.
void RecordingCoordinator::startMovieWritersLocked() {
    for (const auto& writer : {additionalAudioVideoWriter_, iosDeviceWriter_}) {
        // A movie whose recorders were all left out has nothing to write.
        if (!writer || writer->isStarted() || writer->trackCount() == 0) continue;
        // Not waited for: a recorder on that writer's thread may be waiting for this lock.
        std::weak_ptr<int> alive = lifetime_;
        // A failure is logged on the thread that reports it but shown from the main queue, and
        // only while the coordinator still exists.
        writer->startAsync([this, alive](Status started) {
            if (started) return;
            const std::string message =
                "The camera, audio devices or iOS device cannot be recorded: " + started.error();
            logMessage(message);
            DispatchQueue::mainQueue()->async([this, alive, message] {
                if (alive.lock()) presentRecordError(message);
            });
        });
    }
}

// Closes the movies side by side and calls then once, after the last has reported back. If the
// coordinator is gone by that time, then is not called.
void RecordingCoordinator::finishMovieWriters(std::function<void()> then) {
    std::vector<std::shared_ptr<MovieWriterQueue>> writers;
    for (const auto& writer : {additionalAudioVideoWriter_, iosDeviceWriter_})
        if (writer) writers.push_back(writer);
    // With no movie to close, then runs before this method returns, on the caller's thread;
    // otherwise it comes later on the main queue.
    if (writers.empty()) {
        then();
        return;
    }
    // Each completes after the recorders' last samples, which finishPendingFrames queued on its
    // own thread; the recorders are finalized once every one is closed.
    auto left = std::make_shared<std::size_t>(writers.size());
    std::weak_ptr<int> alive = lifetime_;
    for (const auto& writer : writers) {
        // Noted before finish is requested, so that a movie that was never started, such as one
        // without tracks, does not log an error when it cannot be finished.
        const bool started = writer->isStarted();
        writer->finish([alive, started, left, then](Status finished) {
            if (!finished && started)
                logMessage("an error occurred recording the camera or audio: " + finished.error());
            // The counter changes only on the main queue and so needs no lock. With two writers it
            // goes from 2 to 1 to 0 and the second block calls then. A failed finish counts down
            // too, or then would never come.
            DispatchQueue::mainQueue()->async([alive, left, then] {
                if (alive.lock() && --*left == 0) then();
            });
        });
    }
}

void RecordingCoordinator::forwardIOSSurfaceID(std::uint32_t surfaceID) {
    onMainThread([this, surfaceID] { delegate_.setSurfaceID(surfaceID); });
}

void RecordingCoordinator::disableIOSAudioPreviewFromRecorder() {
    onMainThread([this] { delegate_.disableIOSAudioPreviewFromRecorder(); });
}

void RecordingCoordinator::disableIOSVideoPreviewFromRecorder() {
    onMainThread([this] { delegate_.disableIOSVideoPreviewFromRecorder(); });
}

// Unlike the sound and camera sources, the iOS device is the recording itself, so failing to open
// it or to create its writer or recorder fails the whole preparation. The device is opened before
// createPackageFolder runs, so an unavailable device ends the method before that step.
Status RecordingCoordinator::prepareIOSDevice(const RecordingSettings& settings) {
    if (settings.path.empty() || !std::filesystem::path(settings.path).is_absolute())
        return failPrepare("The recording has no absolute package path.");
    auto open = services_.openMobileDevice ? services_.openMobileDevice
                                           : [](const std::string& id) { return openMobileDevice(id); };
    Result<std::unique_ptr<MobileDevice>> device = open(settings.iOSDeviceID);
    if (!device) return failPrepare(device.error());
    settings_ = settings;
    if (Status made = createPackageFolder(settings); !made) return made;
    // Copied now because the device is moved into the recorder below, while the name is still
    // needed for the metadata.
    const std::string name = (*device)->description().localizedName;
    MovieWriterOptions writerOptions;
    writerOptions.container = MovieContainer::QuickTime;
    auto writer =
        MovieWriterQueue::create((std::filesystem::path(recordPath_) / "iOSDevice.mov").string(),
                                 "com.morlunesoftware.vistrel3.vistrelrecorder.ios.writer", writerOptions);
    if (!writer) return failPrepare("The iOS device cannot be recorded: " + writer.error());
    iosDeviceWriter_ = std::move(writer).value();
    auto recorder = VTLiOSDeviceRecorder::create(
        std::move(device).value(), makeIOSDeviceMovieInputs(iosDeviceWriter_), makeIOSLivePicture(*this),
        *this, settings.iosPreviewVideo, settings.iosPreviewAudio);
    if (!recorder) return failPrepare(recorder.error());
    iosRecorder_ = recorder->get();
    otherRecorders_.push_back(std::move(recorder).value());
    // A missing name does not spoil the recording, so this failure is logged and preparation goes
    // on.
    if (Status written = writeIOSDeviceMeta(recordPath_, name); !written)
        logMessage("The iOS device's name cannot be written: " + written.error());
    prepareAudioAndVideo(settings);
    {
        std::lock_guard lock(mutex_);
        for (auto& r : otherRecorders_)
            recorders_.push_back(r.get());
        // At first every recorder counts as pending. The lists hold plain pointers into
        // otherRecorders_, so they are filled only after prepareAudioAndVideo has added its
        // recorders; one added later would not be waited for.
        pendingRecorders_ = recorders_;
    }
    setUpStatusItem(settings);
    state_ = State::prepared;
    return {};
}

// Reads the facts back from the movie file. Both results are reset first, so a file that cannot be
// opened gives 0 seconds and no size; a movie without a video track gives its duration and no
// size. The first video track decides the size.
void RecordingCoordinator::iOSDeviceMovieFacts(double& durationSeconds,
                                               std::optional<Size>& sizePixels) const {
    durationSeconds = 0;
    sizePixels.reset();
    auto asset = MediaAsset::open((std::filesystem::path(recordPath_) / "iOSDevice.mov").string());
    if (!asset) return;
    durationSeconds = (*asset)->duration().seconds();
    for (const MediaTrack& track : (*asset)->tracks())
        if (track.type == MediaType::Video) {
            sizePixels =
                Size{static_cast<double>(track.widthPixels), static_cast<double>(track.heightPixels)};
            break;
        }
}

// Lets the recording begin when sound or camera sources keep it waiting. If the screen has
// delivered and a microphone and the camera are still pending, both are dropped, the pending list
// is empty and the real start follows. If the screen is pending too, they are dropped but the
// start still waits for it.
void RecordingCoordinator::leaveOutSilentRecorders() {
    std::vector<Recorder*> silent;
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::started || realStartTriggered_) return;
        for (Recorder* recorder : pendingRecorders_)
            // The screen and the iOS device are the recording itself: it waits for them.
            if (recorder != screenRecorder_.get() && recorder != iosRecorder_) silent.push_back(recorder);
        for (Recorder* recorder : silent) {
            eraseRecorder(pendingRecorders_, recorder);
            eraseRecorder(recorders_, recorder);
        }
    }
    // Done without the lock, because a recorder's thread may be waiting for it. The pointers stay
    // valid: the recorders left the two lists but are still owned by otherRecorders_.
    for (Recorder* recorder : silent) {
        recorder->stopRecord();
        recorder->finishPendingFrames();
    }
    if (!silent.empty()) {
        const std::string message =
            silent.size() == 1
                ? "A sound or camera source delivered nothing; the recording goes on without it."
                : std::to_string(silent.size()) +
                      " sound or camera sources delivered nothing; the recording goes on without them.";
        logMessage(message);
        presentRecordError(message);
    }
    // The lock was released in between, so the conditions are tested afresh: the recording may
    // have started or stopped meanwhile.
    std::lock_guard lock(mutex_);
    if (!pendingRecorders_.empty() || realStartTriggered_ || state_ != State::started) return;
    // The flag is set under the lock so that the real start is triggered once. The start time is
    // stored before the main thread block is posted, so it is already there when that block runs.
    realStartTriggered_ = true;
    startMovieWritersLocked();
    recordStartTime_.store(now());
    onMainThread([this] { startRealRecordOnMainThread(); });
}

} // namespace vtl
