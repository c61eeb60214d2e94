// The waveform of an audio track: the background run that decodes the track to mono samples and
// keeps one peak per 10 ms, and the peaks' display heights and drawing.

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/media/PcmReader.h"
#include "tracks/AudioWaveform.h"
#include "tracks/CompositionAudioTrackObject.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace vtl {

using AudioTrack = CompositionAudioTrackObject;

namespace {

// Frames decoded per turn of the extraction loop. The container's extraction lock is held for one
// such step at a time, so a larger value makes playback and a cancel wait longer.
constexpr std::size_t framesPerStep = 512;
constexpr double progressStep = 0.05;

} // namespace

// One extraction. The thread shares ownership of the track and of its container, so neither goes
// while it decodes; both are let go on the main thread when the run ends there.
struct CompositionAudioTrackObject::WaveformRun {
    std::shared_ptr<CompositionAudioTrackObject> track;
    std::shared_ptr<CompositionObjectsContainer> container;
    // Made on the main thread before the thread starts and reset there in finishExtraction, so it
    // spans the whole run.
    std::unique_ptr<ExtractionScope> scope;
    std::unique_ptr<PcmReader> reader;
    // An estimate used for reserving memory and for progress; decoding doesn't stop at it.
    std::int64_t expectedFrames = 0;
    // Must be joined before the run is destroyed, since destroying a joinable std::thread ends the
    // program. finishExtraction does that.
    std::thread thread;
    // Written by the thread before it hands the run to the main queue, read there afterwards.
    std::vector<float> peaks;
    bool failed = false;
    bool cancelled = false;
};

void AudioTrack::extractWaveFormAndNotify() {
    if (currentlyExtractingTrack() || waveformRun_) return;
    auto self = std::dynamic_pointer_cast<CompositionAudioTrackObject>(shared_from_this());
    // Marks the track as done at once but tells the container through the main queue, so the
    // caller has returned before the container hears of it, as with a real run. The weak reference
    // lets the track go in the meantime, and the container is looked up again when the block runs.
    const auto nothingToExtract = [&](const std::string& why) {
        logMessage("The waveform of the track cannot be made: " + why);
        waveformExtractionDone_ = true;
        std::weak_ptr<CompositionUndoObject> weakSelf = self;
        DispatchQueue::mainQueue()->async([weakSelf] {
            auto strong = std::dynamic_pointer_cast<CompositionBaseObject>(weakSelf.lock());
            if (strong && strong->compositionObjectsContainer())
                strong->compositionObjectsContainer()->waveformExtractionDone(strong);
        });
    };
    const std::shared_ptr<const MediaAsset> asset = assetMovie();
    const MediaTrack* track = assetTrack();
    if (!asset || !track || track->type != MediaType::Audio) {
        nothingToExtract("it has no sound.");
        return;
    }
    // One interleaved float channel makes a frame exactly one float. The buffer and the span in
    // doExtract count on this: with more channels, framesPerStep floats would no longer hold a
    // step.
    PcmFormat format;
    format.sampleRate = waveform::sampleRate;
    format.channelCount = 1;
    format.sampleType = PcmSampleType::Float32;
    format.layout = PcmLayout::Interleaved;
    auto reader = PcmReader::open(asset, trackIndex_, format);
    if (!reader) {
        nothingToExtract(reader.error());
        return;
    }
    auto run = std::make_shared<WaveformRun>();
    run->track = self;
    // Stays null when the track has no container or no shared_ptr owns it; doExtract then decodes
    // without the lock.
    if (CompositionObjectsContainer* container = compositionObjectsContainer())
        run->container =
            std::dynamic_pointer_cast<CompositionObjectsContainer>(container->weak_from_this().lock());
    run->scope = std::make_unique<ExtractionScope>(self);
    run->reader = std::move(*reader);
    const double seconds = asset->duration().seconds();
    // Whole seconds plus two spare ones, which cover the dropped fraction: 10.7 s counts as 10 + 2
    // = 12 s of frames. An unknown, infinite or negative duration leaves just the two seconds.
    run->expectedFrames = (std::isfinite(seconds) && seconds > 0 ? static_cast<std::int64_t>(seconds) : 0) *
                              waveform::sampleRate +
                          2 * waveform::sampleRate;
    // From here the track and the run own each other, and a second call returns early.
    // finishExtraction breaks the cycle.
    waveformRun_ = run;
    run->thread = std::thread([run]() mutable {
        doExtract(*run);
        // The main thread may be waiting for the run to end (a cancel): hand it over, never wait.
        std::shared_ptr<WaveformRun> handed = std::move(run);
        DispatchQueue::mainQueue()->async([handed] { finishExtraction(handed); });
    });
}

// The extraction thread. Every step of decoding holds the container's extraction lock; while
// playback holds it the run waits in short sleeps, and a cancel is seen at the next step.
void AudioTrack::doExtract(WaveformRun& run) VTL_NO_THREAD_SAFETY_ANALYSIS {
    CompositionAudioTrackObject& track = *run.track;
    CompositionObjectsContainer* container = run.container.get();
    waveform::PeakAccumulator peaks;
    peaks.reserve(static_cast<std::size_t>(std::max<std::int64_t>(run.expectedFrames, 0)));
    float buffer[framesPerStep];
    double lastPromotedProgress = -1;
    bool warnedAboutLength = false;
    const std::weak_ptr<CompositionUndoObject> weakTrack = run.track;
    while (true) {
        if (!track.extractionOK()) {
            run.cancelled = true;
            break;
        }
        if (container) {
            bool stop = false;
            // Polls with try_lock instead of blocking, so a cancel is noticed while playback has
            // the lock. The loop ends normally only with the lock held; on a cancel it ends
            // without it, which is why that path leaves with no unlock.
            while (container->extractionInterrupted() || !container->extractionPlayMutex().try_lock()) {
                if (!track.extractionOK()) {
                    stop = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (stop) {
                run.cancelled = true;
                break;
            }
        }
        const double progress = run.expectedFrames > 0 ? static_cast<double>(peaks.frameCount()) /
                                                             static_cast<double>(run.expectedFrames)
                                                       : 0.0;
        // Starting from -1, the first turn reports 0. After that a report needs more than 0.05 of
        // the expected frames: for 12 expected seconds, a little over 0.6 s of sound. A 10.7 s
        // track therefore ends near 0.89, not at 1.
        if (progress > lastPromotedProgress + progressStep) {
            lastPromotedProgress = progress;
            DispatchQueue::mainQueue()->async([weakTrack, progress] {
                auto strong = std::dynamic_pointer_cast<CompositionBaseObject>(weakTrack.lock());
                if (strong && strong->compositionObjectsContainer())
                    strong->compositionObjectsContainer()->takeAudioExtractionProgress(progress);
            });
        }
        Result<std::size_t> got = run.reader->read(buffer, framesPerStep);
        if (got && *got > 0) {
            if (!warnedAboutLength &&
                static_cast<std::int64_t>(peaks.frameCount() + *got) > run.expectedFrames) {
                logMessage("more samples than expected!");
                warnedAboutLength = true;
            }
            peaks.add(std::span<const float>(buffer, *got));
        }
        // Unlocked before the error and end checks below, so neither exit leaves the lock held.
        if (container) container->extractionPlayMutex().unlock();
        if (!got) {
            logMessage("The waveform of the track could not be decoded: " + got.error());
            run.failed = true;
            break;
        }
        // A successful read of zero frames is the end of the track.
        if (*got == 0) break;
    }
    // After a failure or a cancel the partial peaks are dropped and run.peaks stays empty.
    if (!run.failed && !run.cancelled && track.extractionOK()) run.peaks = peaks.finish();
}

// Main thread: the run ended (decoded, failed or cancelled).
void AudioTrack::finishExtraction(const std::shared_ptr<WaveformRun>& run) {
    // The run came through the queue, so the thread is at its very end and the wait is short. Once
    // joined, it holds no reference to the run, and the last release happens here on the main
    // thread.
    if (run->thread.joinable()) run->thread.join();
    // Held to the end of this call: the run may hold the last reference.
    const std::shared_ptr<CompositionAudioTrackObject> track = run->track;
    // A failure clears the waveform. A cancel, or a run without peaks, keeps whatever the track
    // had before. extractionOK is asked again because a cancel can arrive while this call is still
    // queued.
    if (run->failed) {
        track->setNumberSamples({}, {}, 0, 0, true);
    } else if (!run->cancelled && track->extractionOK() && !run->peaks.empty()) {
        track->setSamples(std::move(run->peaks));
    }
    // Set for a cancelled run too: the flag tells that the run ended, not that there are peaks.
    track->waveformExtractionDone_ = true;
    // Cleared before the container is told, so that an extraction started in reply isn't turned
    // away by the check for a running one.
    if (track->waveformRun_ == run) track->waveformRun_.reset();
    run->reader.reset();
    run->scope.reset();
    const std::shared_ptr<CompositionObjectsContainer> container = std::move(run->container);
    run->track.reset();
    if (CompositionObjectsContainer* owner = track->compositionObjectsContainer())
        owner->waveformExtractionDone(track);
}

// Leaves waveformRun_ set; until the queued finishExtraction clears it, a new
// extractWaveFormAndNotify does nothing.
void AudioTrack::cancelTrackExtraction() {
    cancelExtraction();
}

// --- Peaks and heights

void AudioTrack::setSamples(std::vector<float> peaks) {
    originalWaveformExtents_ = std::move(peaks);
    // Keeps both arrays the same length, and empties the heights when there are no peaks, since
    // rescaling then returns early.
    waveformExtents_.assign(originalWaveformExtents_.size(), 0.0f);
    rescaleSamplesWithScale(waveform::defaultScale);
}

// Works from the raw peaks each time, so repeated scaling doesn't build up: scale 2 followed by 1
// gives the same heights as 1 alone.
void AudioTrack::rescaleSamplesWithScale(float scale) {
    if (originalWaveformExtents_.empty()) return;
    waveform::Scaled scaled = waveform::rescale(originalWaveformExtents_, scale);
    waveformExtents_ = std::move(scaled.extents);
    maxWaveExtent_ = scaled.maxExtent;
    minWaveExtent_ = scaled.minExtent;
}

void AudioTrack::setAudioScale(float scale) {
    rescaleSamplesWithScale(scale);
    invalidate();
}

void AudioTrack::setNumberSamples(std::vector<float> extents, std::vector<float> originalExtents,
                                  float maxExtent, float minExtent, bool extractionDone) {
    // Heights and peaks must pair up by index, so the longer array is cut: 100 heights with 98
    // peaks become 98 of each.
    const std::size_t count = std::min(extents.size(), originalExtents.size());
    extents.resize(count);
    originalExtents.resize(count);
    waveformExtents_ = std::move(extents);
    originalWaveformExtents_ = std::move(originalExtents);
    maxWaveExtent_ = maxExtent;
    minWaveExtent_ = minExtent;
    waveformExtractionDone_ = extractionDone;
}

void AudioTrack::setWaveFormInOtherTrack(CompositionAudioTrackObject& other) const {
    // Both arrays are passed by value, so the other track gets copies and can be rescaled
    // independently.
    other.setNumberSamples(waveformExtents_, originalWaveformExtents_, maxWaveExtent_, minWaveExtent_, true);
}

bool AudioTrack::drawPoints(GraphicsContext& context, Size size, double fromSecond, double durationSeconds,
                            double pixelsPerSecond, Point origin) const {
    return waveform::drawBand(context, waveformExtents_, size, fromSecond, durationSeconds, pixelsPerSecond,
                              origin);
}

} // namespace vtl
