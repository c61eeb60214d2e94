/*
 * Carries captured sound across two threads into one movie track. startProcessQueue settles rate
 * and channels, builds track_, opens the stream and schedules a repeating drain on the writer's
 * queue. From then on captured runs for each buffer, publishing levels through atomics and handing
 * frames to track_, while drain delivers the levels, adds the movie's track once there is data,
 * and writes once the movie has started. A recording ends with stopRecord, then
 * finishPendingFrames, whose last drain completes the track.
 */
#include "audio/VTLAudioDeviceRecorder.h"

#include "audio/VTLAudioTools.h"
#include "platform/audio/AudioHardware.h"
#include "platform/foundation/DispatchTimer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/media/MovieWriter.h"
#include "platform/media/MovieWriterQueue.h"

#include <algorithm>

namespace vtl {

namespace {

// Frames that selection_ holds. A larger buffer is worked through in pieces: 2500 frames go as
// 1024, 1024 and 452.
constexpr std::size_t selectionChunkFrames = 1024;

} // namespace

VTLAudioDeviceRecorder::VTLAudioDeviceRecorder(CompositionAudioRecordDevice device,
                                               std::shared_ptr<MovieWriterQueue> writer,
                                               std::shared_ptr<AudioHardware> hardware,
                                               VTLAudioDeviceRecorderOptions options)
    : device_(std::move(device))
    , writer_(std::move(writer))
    , hardware_(hardware ? std::move(hardware) : AudioHardware::shared())
    , options_(std::move(options)) {
    // captured calls the clock without a check and the track gets a copy of it, so it must be set
    // before either is used.
    if (!options_.clockSeconds) options_.clockSeconds = [] { return monotonicSeconds(); };
}

VTLAudioDeviceRecorder::~VTLAudioDeviceRecorder() {
    // The stream's callback and the timer both hold a bare this, so both are ended before the
    // members they use are destroyed.
    stream_.reset();
    if (drainTimer_) drainTimer_->cancel();
    // A drain or completion already on the writer's thread finishes before this object goes.
    if (writer_) writer_->queue()->sync([] {});
}

// A call while a stream is open changes nothing and succeeds. Each failure is logged and returned
// with stream_ empty, so a later call can try again.
Status VTLAudioDeviceRecorder::startProcessQueue() {
    if (stream_) return {};
    if (options_.systemAudio) {
        deviceChannelCount_ = 2;
        firstChannelIndex_ = 0;
        channelCount_ = 2;
        samplingRate_ = desiredSampleRate;
    } else {
        deviceChannelCount_ = device_.deviceNumberOfChannels();
        channelCount_ = device_.streamNumberOfChannels();
        // firstChannel counts from 1, and 0 is taken as the first channel too. On a device with 4
        // channels, a stereo stream starting at channel 3 gets index 2, and 2 + 2 = 4 fits; one
        // starting at 4 gets index 3, and 3 + 2 = 5 is refused below.
        firstChannelIndex_ = device_.firstChannel() > 0 ? device_.firstChannel() - 1 : 0;
        if (deviceChannelCount_ == 0 || channelCount_ == 0 ||
            firstChannelIndex_ + channelCount_ > deviceChannelCount_) {
            const std::string message = "an error occurred preparing audio device " + device_.name() +
                                        ": its channels cannot be read";
            logMessage(message);
            return fail(message);
        }
        samplingRate_ =
            VTLAudioTools::setDeviceSamplingRate(device_.deviceID(), desiredSampleRate, *hardware_);
        // A 0 means that no rate was offered or that setting it failed. That alone does not stop
        // the recording: the stream is still opened, at 44100.
        if (samplingRate_ == 0) {
            logMessage("Failed to set sampling rate to desired 44100 for device " + device_.name());
            samplingRate_ = desiredSampleRate;
        }
    }
    // Sized here, once the channel count is known, so that the capture thread need not allocate.
    selection_.assign(selectionChunkFrames * channelCount_, 0.0f);
    RecordedAudioTrack::Options trackOptions;
    trackOptions.sampleRate = samplingRate_;
    trackOptions.channelCount = channelCount_;
    trackOptions.clockSeconds = options_.clockSeconds;
    // Must exist before the stream starts, because captured uses track_ without a null check.
    track_ = std::make_unique<RecordedAudioTrack>(trackOptions);

    auto callback = [this](const float* interleaved, std::size_t frames, std::uint32_t channels) {
        captured(interleaved, frames, channels);
    };
    // A device is opened with all its channels, and captured picks out the recorded ones; system
    // sound is opened with just the recorded two.
    Result<std::unique_ptr<AudioInputStream>> opened =
        options_.systemAudio
            ? hardware_->openSystemAudioStream(channelCount_, samplingRate_, callback)
            : hardware_->openInputStream(device_.deviceID(), deviceChannelCount_, samplingRate_, callback);
    if (!opened) {
        const std::string message =
            "an error occurred preparing audio device " + device_.name() + ": " + opened.error();
        logMessage(message);
        return fail(message);
    }
    stream_ = std::move(opened).value();
    if (Status started = stream_->start(); !started) {
        // A stream left here would make the next startProcessQueue take the input for running and
        // return early.
        stream_.reset();
        const std::string message =
            "an error occurred preparing audio device " + device_.name() + ": " + started.error();
        logMessage(message);
        return fail(message);
    }
    // Draining on the writer's queue keeps the drain state on one thread. Without a writer the
    // main queue serves, and drain only delivers levels.
    std::shared_ptr<DispatchQueue> queue = writer_ ? writer_->queue() : DispatchQueue::mainQueue();
    drainTimer_ = DispatchTimer::scheduleRepeating(
        options_.drainIntervalSeconds, [this] { drain(false); }, queue);
    return {};
}

void VTLAudioDeviceRecorder::captured(const float* interleaved, std::size_t frames, std::uint32_t channels) {
    if (!interleaved || frames == 0 || channels == 0) return;
    // The sample count covers all channels delivered, so the levels include device channels that
    // are not recorded.
    const AudioLevels levels = meter_.measure(interleaved, frames * channels, options_.clockSeconds());
    // Relaxed stores are enough: the release store of levelCount_ below publishes them, and
    // drain's acquire load of that count sees values at least as new.
    peak_.store(levels.peak, std::memory_order_relaxed);
    hold_.store(levels.hold, std::memory_order_relaxed);
    // The capture thread is the only writer: no locked read-modify-write on every buffer.
    levelCount_.store(levelCount_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    // The first buffer only announces the input. Later ones reach the track also before writing
    // begins: it keeps what a source delivered ahead of the clock.
    if (!hasData_.load(std::memory_order_relaxed) && !hasData_.exchange(true, std::memory_order_acq_rel) &&
        !track_->isWriting())
        return;
    // All of the device's channels in order: the frames go to the track as they came.
    if (firstChannelIndex_ == 0 && channelCount_ == channels) {
        track_->capture(interleaved, frames);
        return;
    }
    // The recorded channels of the device's frames, a chunk at a time into memory made beforehand.
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(selectionChunkFrames, frames - done);
        const float* in = interleaved + done * channels;
        float* out = selection_.data();
        for (std::size_t i = 0; i < n; ++i)
            for (std::uint32_t k = 0; k < channelCount_; ++k) {
                // With first channel index 2 and two recorded channels out of 4, frame i takes
                // samples i * 4 + 2 and i * 4 + 3. If a buffer brings fewer channels than
                // expected, the missing ones become silence and the track keeps its layout.
                const std::uint32_t source = firstChannelIndex_ + k;
                *out++ = source < channels ? in[i * channels + source] : 0.0f;
            }
        track_->capture(selection_.data(), n);
        done += n;
    }
}

// Runs from the timer with false, and from finishPendingFrames with true. Levels go out first, so
// metering continues without a writer and after the track has ended. The rest moves in stages,
// each pass returning early until its condition holds: first data, track added, movie started.
void VTLAudioDeviceRecorder::drain(bool complete) {
    if (peakDelegate_) {
        const std::uint64_t count = levelCount_.load(std::memory_order_acquire);
        // Buffers captured between two passes lead to one call with the latest levels: if 10 were
        // delivered and the count is now 13, the delegate hears once. An unchanged count means no
        // call.
        if (count != levelsDelivered_) {
            levelsDelivered_ = count;
            peakDelegate_->deviceRecorder(*this, peak_.load(std::memory_order_relaxed),
                                          hold_.load(std::memory_order_relaxed));
        }
    }
    if (!writer_ || trackEnded_.load()) return;
    if (!hasNotifiedAboutData_) {
        // The first sound only announces the input; it is not written.
        if (!hasData_.load(std::memory_order_acquire) || stopped_.load()) return;
        // Set before the attempt, so adding the track is tried once, whatever the outcome.
        hasNotifiedAboutData_ = true;
        AudioTrackSettings settings;
        // At 44.1 kHz the track is AAC; at a rate the device insists on, linear PCM at that rate.
        settings.codec = samplingRate_ == desiredSampleRate ? AudioCodec::Aac : AudioCodec::PcmInt16BigEndian;
        settings.sampleRate = static_cast<int>(samplingRate_);
        settings.channelCount = static_cast<int>(channelCount_);
        settings.inputSampleType = PcmSampleType::Float32;
        settings.inputLayout = PcmLayout::Interleaved;
        settings.title = options_.trackTitle;
        // A track has to be added before the movie starts, so an input whose first sound comes
        // later ends here with a failure.
        Result<std::size_t> added = writer_->isStarted()
                                        ? Result<std::size_t>(fail("The movie has started already."))
                                        : writer_->addAudioTrack(settings);
        if (!added) {
            endTrack("The sound of " + device_.name() + " cannot be recorded: " + added.error());
            return;
        }
        // Stored before the coordinator is told, so hasTrack() already answers true inside its
        // callback.
        trackIndex_ = *added;
        if (coordinator_) coordinator_->recorderStartedProducingData(*this);
        return;
    }
    if (!trackIndex_ || !writer_->isStarted()) return;
    if (Status drained = track_->drain(writer_->writer(), *trackIndex_, complete); !drained) {
        endTrack("The sound of " + device_.name() + " could not be written: " + drained.error());
        return;
    }
    if (complete) {
        const RecordedAudioTrack::Statistics s = track_->statistics();
        // The last few milliseconds on their way at the stop are filled as a matter of course.
        const std::uint64_t noticeable = samplingRate_ / 10;
        // The threshold is a tenth of a second: at 44100 Hz, 4410 frames of silence go unreported
        // and 4411 are logged. A single overrun frame is enough, since that sound was lost.
        if (s.silenceFrames > noticeable || s.droppedFrames > noticeable || s.overrunFrames > 0)
            logMessage("The sound of " + device_.name() + " was kept on the recording's clock: " +
                       std::to_string(s.silenceFrames) + " frames of silence filled gaps, " +
                       std::to_string(s.droppedFrames) + " frames ahead of the clock were dropped, " +
                       std::to_string(s.overrunFrames) + " frames were lost while the writer lagged.");
    }
}

// The exchange lets only the first failure through; later ones are neither logged nor reported.
// Once the flag is set, drain stops writing.
void VTLAudioDeviceRecorder::endTrack(const std::string& message) {
    if (trackEnded_.exchange(true)) return;
    logMessage(message);
    if (coordinator_) coordinator_->recorderFailed(*this, message);
}

// Has no effect before startProcessQueue has made the track.
void VTLAudioDeviceRecorder::setWriteToMovie(std::optional<double> atSeconds) {
    if (track_) track_->startWriting(atSeconds);
}

void VTLAudioDeviceRecorder::setPaused(bool paused, std::optional<double> atSeconds) {
    if (track_) track_->setPaused(paused, atSeconds);
}

void VTLAudioDeviceRecorder::stopRecord(std::optional<double> atSeconds) {
    // Set first, so that a drain running from now on does not add a track for an input that had
    // none yet. The track's end is fixed before the stream is stopped, so the time the device
    // takes to stop does not move it.
    stopped_.store(true);
    if (track_) track_->stopWriting(atSeconds);
    if (stream_) stream_->stop();
}

// Ends the timer and the input first, so the completing drain is queued when no more sound is on
// its way. That drain uses this object, and the destructor waits for it.
void VTLAudioDeviceRecorder::finishPendingFrames() {
    if (drainTimer_) drainTimer_->cancel();
    stream_.reset();
    if (!writer_) return;
    writer_->queue()->async([this] { drain(true); });
}

void VTLAudioDeviceRecorder::finalizeRecord() {
    // Called directly on the caller's thread, without waiting for a drain(true) still queued.
    if (coordinator_) coordinator_->recorderDone(*this);
}

std::optional<RecordedAudioTrack::Statistics> VTLAudioDeviceRecorder::statistics() const {
    if (!track_) return std::nullopt;
    return track_->statistics();
}

} // namespace vtl
