/*
 * Turns the sample stream of a connected iOS device into movie tracks on one timeline that starts
 * at 0. Each delivered sample passes through captureOutput, which settles pause and start, feeds
 * the live picture, shifts the time and puts the sample in a list; pump then hands waiting samples
 * to the inputs, which write them on the movie's thread. One mutex guards the lists and the timing
 * state, and coordinator calls made from captureOutput run while it is held. To end, stopRecord
 * comes first, then finishPendingFrames, then finalizeRecord.
 */
#include "recorder/VTLiOSDeviceRecorder.h"

#include "platform/foundation/Log.h"
#include "platform/media/MovieWriter.h"
#include "platform/media/MovieWriterQueue.h"

#include <cmath>

namespace vtl {

namespace {

// How far the movie's thread may fall behind before a list waits for it.
constexpr std::size_t writerBacklogLimit = 16;

// Rejects NaN and infinite times as well as negative durations; a duration of 0 passes. NaN has to
// be caught here because the later test for a time below 0 is false for it.
bool validTiming(const MobileDeviceSample& sample) {
    if (!std::isfinite(sample.presentationTimeSeconds)) {
        logMessage("received a sample buffer with invalid timing info for presentation. discarding.");
        return false;
    }
    if (!std::isfinite(sample.durationSeconds) || sample.durationSeconds < 0) {
        logMessage("received a sample buffer with invalid timing info for duration. discarding.");
        return false;
    }
    return true;
}

class WriterInputs final : public IOSDeviceMovieInputs {
public:
    // The sound track is added at once because its format is fixed, while the picture track waits
    // for a sample that tells its size. If adding fails, audioTrack_ stays empty: append then
    // refuses sound and the picture is still recorded.
    explicit WriterInputs(std::shared_ptr<MovieWriterQueue> writer)
        : writer_(std::move(writer)) {
        AudioTrackSettings audio;
        audio.codec = AudioCodec::Aac;
        audio.sampleRate = 44100;
        audio.channelCount = 2;
        audio.inputLayout = PcmLayout::Interleaved;
        auto added = writer_->addAudioTrack(audio);
        if (added)
            audioTrack_ = *added;
        else
            logMessage("The iOS device's sound cannot be recorded: " + added.error());
    }

    Status prepareVideo(const MobileDeviceSample& sample) override {
        // A second call succeeds without adding another track, so captureOutput may prepare again
        // when the coordinator refused the first start.
        if (videoTrack_) return {};
        VideoTrackSettings video;
        video.codec = VideoCodec::H264Passthrough;
        video.widthPixels = sample.widthPixels;
        video.heightPixels = sample.heightPixels;
        video.frameRateNumerator = 60;
        if (sample.codecConfiguration) video.codecConfiguration = *sample.codecConfiguration;
        auto added = writer_->addVideoTrack(video);
        if (!added) return added.asFailure();
        videoTrack_ = *added;
        return {};
    }

    bool isReadyForMoreMediaData(MobileSampleKind) const override {
        // With 16 tasks pending the answer is no, and samples stay in the recorder's lists until
        // the movie's thread catches up.
        return writer_->isStarted() && writer_->pendingTasks() < writerBacklogLimit;
    }

    Status append(const MobileDeviceSample& sample, double timeSeconds) override {
        if (failed_.load()) return fail("The movie failed.");
        std::optional<std::size_t> track = sample.kind == MobileSampleKind::Video ? videoTrack_ : audioTrack_;
        if (!track || !sample.data) return fail("The sample has no track.");
        if (sample.kind != MobileSampleKind::Video &&
            (sample.sampleRate != 44100 || sample.channelCount != 2))
            return fail("The iOS device's sound is not 44,100 Hz stereo.");
        // Copied to the movie's own thread; the sample's bytes are shared, not copied.
        writer_->async([this, sample, timeSeconds, index = *track](MovieWriter& writer) {
            if (failed_.load()) return;
            Status written;
            if (sample.kind == MobileSampleKind::Video) {
                written = writer.appendVideoPacket(index, sample.data->data(), sample.data->size(),
                                                   MediaTime::fromSeconds(timeSeconds, 90000),
                                                   MediaTime::invalid(), !sample.dependsOnOthers);
            } else {
                const void* buffers[1] = {sample.data->data()};
                // A frame is two floats, 8 bytes, and the count is capped by the bytes present:
                // 1024 announced frames with 4096 bytes of data give 512.
                const std::size_t frames =
                    std::min(sample.frameCount, sample.data->size() / (sizeof(float) * 2));
                // No time is passed for sound, so its place in the track rests on the frames
                // before it. That is why gaps must be filled with silence.
                written = writer.appendAudio(index, buffers, frames);
            }
            // The first failed write is logged and sets failed_; tasks already queued then return
            // at once, and new calls to append fail on the caller's side.
            if (!written && !failed_.exchange(true))
                logMessage("Appending sample buffer to asset writer failed! error " + written.error());
        });
        return {};
    }

    void markFinished() override {}

private:
    std::shared_ptr<MovieWriterQueue> writer_;
    std::optional<std::size_t> videoTrack_;
    std::optional<std::size_t> audioTrack_;
    std::atomic<bool> failed_{false};
};

} // namespace

std::unique_ptr<IOSDeviceMovieInputs> makeIOSDeviceMovieInputs(std::shared_ptr<MovieWriterQueue> writer) {
    return std::make_unique<WriterInputs>(std::move(writer));
}

VTLiOSDeviceRecorder::VTLiOSDeviceRecorder(std::unique_ptr<MobileDevice> device,
                                           std::unique_ptr<IOSDeviceMovieInputs> inputs,
                                           std::unique_ptr<IOSLivePicture> livePicture,
                                           IOSRecorderCoordinator& coordinator)
    : device_(std::move(device))
    , inputs_(std::move(inputs))
    , livePicture_(std::move(livePicture))
    , coordinator_(coordinator) {}

Result<std::unique_ptr<VTLiOSDeviceRecorder>>
VTLiOSDeviceRecorder::create(std::unique_ptr<MobileDevice> device,
                             std::unique_ptr<IOSDeviceMovieInputs> inputs,
                             std::unique_ptr<IOSLivePicture> livePicture, IOSRecorderCoordinator& coordinator,
                             bool previewVideo, bool previewAudio) {
    if (!device || !inputs) return fail("The iOS device cannot be recorded.");
    std::unique_ptr<VTLiOSDeviceRecorder> recorder(
        new VTLiOSDeviceRecorder(std::move(device), std::move(inputs), std::move(livePicture), coordinator));
    // Set before the device starts, because samples may arrive before this function returns.
    recorder->forwardVideo_.store(previewVideo && recorder->livePicture_ != nullptr);
    if (previewVideo && !recorder->livePicture_)
        logMessage("The iOS device's live picture cannot be shown on this system.");
    // Playing the device's sound live needs an output of its own; this system records it only.
    if (previewAudio) logMessage("The iOS device's sound is recorded but not played live on this system.");
    // The callback keeps the plain pointer, which stays valid when the unique_ptr is moved to the
    // caller. If the start fails, the recorder is destroyed on return, and its destructor also
    // calls stop on the device.
    VTLiOSDeviceRecorder* r = recorder.get();
    if (Status started =
            r->device_->start([r](const MobileDeviceSample& sample) { r->captureOutput(sample); });
        !started)
        return fail("The iOS device " + r->device_->description().localizedName +
                    " does not deliver: " + started.error());
    return recorder;
}

VTLiOSDeviceRecorder::~VTLiOSDeviceRecorder() {
    // Stopped first, since the callback uses the lists and the mutex, which are destroyed before
    // device_.
    device_->stop();
    if (livePicture_) livePicture_->finish();
}

std::size_t VTLiOSDeviceRecorder::queuedVideo() const {
    std::lock_guard lock(mutex_);
    return videoSamplesQueue_.size();
}

std::size_t VTLiOSDeviceRecorder::queuedAudio() const {
    std::lock_guard lock(mutex_);
    return audioSamplesQueue_.size();
}

void VTLiOSDeviceRecorder::setForwardVideo(bool on) {
    on = on && livePicture_ != nullptr;
    // No change means no lock. Thus a coordinator that answers a preview shutdown with
    // setForwardVideo(false) does not wait for the mutex captureOutput already holds.
    if (forwardVideo_.exchange(on) == on) return;
    std::lock_guard lock(mutex_);
    // The decoder has to begin again at a sync sample when the preview comes back.
    encounteredFirstKeyFrame_ = false;
    if (!on && livePicture_) livePicture_->finish();
}

void VTLiOSDeviceRecorder::setForwardAudio(bool on) {
    forwardAudio_.store(on);
}

void VTLiOSDeviceRecorder::setPaused(bool paused) {
    std::lock_guard lock(mutex_);
    if (paused == paused_) return;
    paused_ = paused;
    // The next sample's time is where the pause began.
    if (paused) rememberTimeStampForPauseStart_ = true;
}

// The caller holds mutex_. Readiness is asked anew before each sample, and a sample whose append
// fails is removed too, so one failure cannot block the list.
void VTLiOSDeviceRecorder::pump(std::deque<Entry>& list, MobileSampleKind kind, int limit) {
    for (int i = 0; i < limit && !list.empty() && inputs_->isReadyForMoreMediaData(kind); ++i) {
        if (Status appended = inputs_->append(list.front().sample, list.front().timeSeconds); !appended)
            logMessage(std::string("Appending sample buffer to asset writer failed! Paused == ") +
                       (paused_ ? "YES" : "NO") + ", assetwriter " +
                       (kind == MobileSampleKind::Video ? "video" : "audio") + " error " + appended.error());
        list.pop_front();
    }
}

void VTLiOSDeviceRecorder::previewNextSampleBuffer(const MobileDeviceSample& sample) {
    if (!livePicture_) return;
    if (sample.widthPixels == decompressionWidth_ && sample.heightPixels == decompressionHeight_) {
        livePicture_->decode(sample);
        return;
    }
    // A new picture size, such as after the device is turned, needs a new decoder: the old one is
    // finished and the next is set up from this sample. If that fails the preview goes off, with
    // the flag cleared before the coordinator hears of it.
    coordinator_.iOSRecordingResolutionChangeToSize(
        Size{static_cast<double>(sample.widthPixels), static_cast<double>(sample.heightPixels)});
    livePicture_->finish();
    decompressionWidth_ = sample.widthPixels;
    decompressionHeight_ = sample.heightPixels;
    if (Status made = livePicture_->setup(sample); !made) {
        logMessage("The live picture cannot be decoded: " + made.error());
        forwardVideo_.store(false);
        coordinator_.disableIOSVideoPreviewFromRecorder();
    }
}

void VTLiOSDeviceRecorder::captureOutput(const MobileDeviceSample& sample) {
    if (!sample.dataReady || stopped_.load()) return;
    if (sample.kind == MobileSampleKind::AudioPreview) return;
    const bool sync = !sample.dependsOnOthers;
    const bool video = sample.kind == MobileSampleKind::Video;
    std::lock_guard lock(mutex_);

    if (paused_) {
        // The first sample after the pause, of either kind, only marks where the pause began and
        // is dropped.
        if (rememberTimeStampForPauseStart_) {
            rememberTimeStampForPauseStart_ = false;
            pauseStartTime_ = sample.presentationTimeSeconds;
            return;
        }
        // The order of the tests matters: the coordinator is asked to unpause only at a sync
        // picture of a running recording, as a picture that depends on dropped ones could not be
        // decoded.
        if (!video || !sync || !writing_ || !coordinator_.unpause()) {
            // Waiting samples move on while paused; this one is not recorded.
            if (writing_) {
                pump(videoSamplesQueue_, MobileSampleKind::Video, 1);
                pump(audioSamplesQueue_, MobileSampleKind::Audio, 1);
            }
            return;
        }
        // Running again from this sync sample: the pause leaves no gap.
        paused_ = false;
        // With a start at 100 s, a pause marked at 110 and a resume at 115, the offset grows from
        // 100 to 105, so the resuming sample gets time 10, just where the pause began.
        decrementTimeStamp_ += sample.presentationTimeSeconds - pauseStartTime_;
    }

    if (!hasNotifiedAboutData_) {
        // Only a sync picture can start the movie: the picture track takes its shape from it.
        if (!video || !sync || !validTiming(sample)) return;
        if (Status prepared = inputs_->prepareVideo(sample); !prepared) {
            logMessage("The iOS device's picture cannot be recorded: " + prepared.error());
            return;
        }
        // A refusal leaves hasNotifiedAboutData_ false, so the next sync picture asks again. Until
        // the start succeeds, sound is dropped.
        if (!coordinator_.recorderStartedProducingData(*this)) return;
        hasNotifiedAboutData_ = true;
        coordinator_.forwardIOSSurfaceID(0);
        writing_ = true;
        decrementTimeStamp_ = sample.presentationTimeSeconds;
    }

    if (video && forwardVideo_.load()) {
        // A failed setup leaves the flag false, and the next sync picture tries again.
        if (!encounteredFirstKeyFrame_) {
            if (sync && livePicture_) {
                decompressionWidth_ = sample.widthPixels;
                decompressionHeight_ = sample.heightPixels;
                // The live picture starts with this sample itself.
                encounteredFirstKeyFrame_ = livePicture_->setup(sample).ok();
            }
        } else {
            previewNextSampleBuffer(sample);
        }
    }
    if (!writing_) return;

    std::deque<Entry>& list = video ? videoSamplesQueue_ : audioSamplesQueue_;
    // Tested before this sample is added, so the previews go off when at least 22 samples of its
    // kind already wait.
    if (list.size() > previewQueueLimit) {
        // Preview work yields to the writer.
        if (video && forwardVideo_.exchange(false)) {
            if (livePicture_) livePicture_->finish();
            coordinator_.disableIOSVideoPreviewFromRecorder();
        }
        if (!video && forwardAudio_.exchange(false)) coordinator_.disableIOSAudioPreviewFromRecorder();
    }
    // The first sound buffer with a duration becomes the pattern for silence. At 0.02 s a buffer,
    // the threshold is 20 x 0.02 = 0.4 s.
    if (!video && !typicalAudioBuffer_ && sample.durationSeconds > 0) {
        typicalAudioBuffer_ = sample;
        missingAudioThreshold_ = missingAudioBuffers * sample.durationSeconds;
    }
    pump(audioSamplesQueue_, MobileSampleKind::Audio, 1);
    if (!validTiming(sample)) return;
    const double time = sample.presentationTimeSeconds - decrementTimeStamp_;
    // Sound may arrive after the first picture yet carry an earlier time; it lies before the
    // movie's start and is dropped.
    if (time < 0) return;
    if (!video) {
        lastAudioSampleTime_ = time;
    } else if (time - lastAudioSampleTime_ > missingAudioThreshold_ && typicalAudioBuffer_) {
        // The picture runs ahead of the sound: silence keeps the sound track up with it.
        const int buffers =
            static_cast<int>(std::lround(missingAudioThreshold_ / typicalAudioBuffer_->durationSeconds));
        appendSilenceSamples(buffers);
        pump(audioSamplesQueue_, MobileSampleKind::Audio, buffers);
    }
    list.push_back({sample, time});
    pump(list, sample.kind, appendsPerSample);
}

void VTLiOSDeviceRecorder::appendSilenceSamples(int count) {
    if (!typicalAudioBuffer_) {
        logMessage("-[VTLiOSDeviceRecorder appendSilenceSamples:] size of audio buffer unknown! not adding "
                   "artificial silence");
        return;
    }
    MobileDeviceSample silence = *typicalAudioBuffer_;
    // Zero bytes are silent float samples. The block has the pattern's size, and all the entries
    // added below share it.
    silence.data = std::make_shared<const std::vector<std::uint8_t>>(
        typicalAudioBuffer_->data ? typicalAudioBuffer_->data->size() : 0, 0);
    for (int i = 0; i < count; ++i) {
        lastAudioSampleTime_ += typicalAudioBuffer_->durationSeconds;
        audioSamplesQueue_.push_back({silence, lastAudioSampleTime_});
    }
}

void VTLiOSDeviceRecorder::stopRecord() {
    // Set before the lock is taken, so new deliveries return early. The device is also stopped
    // without the lock, because a delivery under way may need it to finish. Waiting samples stay
    // for finishPendingFrames.
    stopped_.store(true);
    device_->stop();
    std::lock_guard lock(mutex_);
    writing_ = false;
    if (livePicture_) livePicture_->finish();
}

void VTLiOSDeviceRecorder::finishPendingFrames() {
    // Readiness is not asked here, so the movie's backlog may pass 16. Run it after stopRecord, or
    // new samples could refill the lists.
    std::lock_guard lock(mutex_);
    // Everything still waiting goes to the movie's own thread; nothing is skipped.
    for (auto* list : {&videoSamplesQueue_, &audioSamplesQueue_}) {
        for (const Entry& entry : *list)
            if (Status appended = inputs_->append(entry.sample, entry.timeSeconds); !appended)
                logMessage(
                    "[VTLiOSDeviceRecorder finishPendingBuffersInQueue:assetWriterInput:] Appending sample "
                    "buffer to asset writer failed! error " +
                    appended.error());
        list->clear();
    }
    inputs_->markFinished();
}

void VTLiOSDeviceRecorder::finalizeRecord() {
    // Reports done at once, without waiting for the movie's queued tasks or closing the file.
    coordinator_.recorderDone(*this);
}

} // namespace vtl
