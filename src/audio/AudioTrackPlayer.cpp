/*
 * Plays one source in time with a movie. The main thread starts, stops and configures; the feeder
 * thread fills a ring; the render callback takes frames from it, runs the effect chain, then
 * applies channel mapping, gain and silence. Settings reach a running render through atomics and a
 * frozen snapshot of mute phases and end, while changes to position or chain stop the output first
 * and restart it after. Entered mute phases travel back as a counter, which the feeder's poll hook
 * notices and forwards to the main queue.
 */
#include "audio/AudioTrackPlayer.h"

#include "audio/AudioFeeder.h"
#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioHardware.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

namespace vtl {

namespace {

constexpr std::int64_t noEnd = std::numeric_limits<std::int64_t>::max();
// Frames the feeder has ready before a start, so the first buffers never run dry: more than a
// steady output's queue, which a start fills at once.
constexpr std::size_t primeFrames = 20480;
// A start goes ahead after this long even if the ring is not primed; the render then treats what
// is missing as an underrun.
constexpr double primeTimeoutSeconds = 0.5;
constexpr double underrunLogIntervalSeconds = 1.0;

// Negative, NaN and infinite times all become frame 0. The cap keeps the conversion to a 64-bit
// integer in range for huge finite times.
std::int64_t frameAt(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    return static_cast<std::int64_t>(std::min(seconds * playbackSampleRate, 9.0e15));
}

// Linear around 1: a delta of 1 gives 2.5 and -0.5 gives 0.25; from about -0.67 down the result is
// held at 0 so that the signal is not inverted.
float gainForDelta(float delta) {
    return std::max(0.0f, 1.5f * delta + 1.0f);
}

// What the render thread reads of the mute phases and the end, frozen.
struct RenderSnapshot {
    // Covers startFrame up to but not including endFrame.
    struct Phase {
        std::int64_t startFrame;
        std::int64_t endFrame;
        std::size_t index; // in the list as set
    };
    std::vector<Phase> phases; // by start
    std::int64_t endFrame = noEnd;
};

} // namespace

// Every stored value from 2 up counts as BothRight.
ChannelMapping channelMappingFromStored(std::uint32_t stored) {
    if (stored == 0) return ChannelMapping::None;
    return stored == 1 ? ChannelMapping::BothLeft : ChannelMapping::BothRight;
}

struct AudioTrackPlayer::RenderState {
    std::atomic<bool> active{false};
    std::atomic<const RenderSnapshot*> snapshot{nullptr};
    std::atomic<float> gain{1};
    std::atomic<int> mapping{0};
    std::atomic<std::int64_t> position{0};
    std::atomic<std::uint64_t> renderCount{0};
    std::atomic<std::uint64_t> underruns{0};
    std::atomic<std::uint64_t> skippedFrames{0};
    std::atomic<std::uint64_t> mutePhaseEntries{0};
    std::atomic<std::size_t> lastEnteredPhase{0};
    // Render thread while active; the main thread while not.
    std::int64_t debt = 0;
    std::int64_t runStartFrame = 0;
    // What the feeder's seek returned for this run; frames are taken only once the feeder reports
    // this same number as ready.
    std::uint64_t generation = 0;
    // Whether this run has already dropped the frames written before its seek.
    bool fresh = false;
    AudioEffectChain* chain = nullptr;
    AudioFeeder* feeder = nullptr;

    void render(float* const* channels, std::size_t frames) noexcept;
};

// Blocks queued for the main thread hold this weakly instead of the player. The destructor clears
// the pointer, so a block that runs late does nothing.
struct AudioTrackPlayer::MainThreadLink {
    AudioTrackPlayer* player = nullptr; // main thread only
};

// A replaced snapshot, with the render count read just after the exchange; freeRetiredSnapshots()
// compares against that count.
struct AudioTrackPlayer::RetiredSnapshot {
    std::unique_ptr<const RenderSnapshot> snapshot;
    std::uint64_t renderCount;
};

// Fills exactly `frames` frames whatever the ring holds, and an active render moves the position
// on by as many. Timing therefore follows the output, and a shortage becomes debt rather than
// delay.
void AudioTrackPlayer::RenderState::render(float* const* channels, std::size_t frames) noexcept {
    float* left = channels[0];
    float* right = channels[1];
    if (!active.load(std::memory_order_acquire)) {
        std::fill_n(left, frames, 0.0f);
        std::fill_n(right, frames, 0.0f);
        return;
    }
    const RenderSnapshot* frozen = snapshot.load(std::memory_order_acquire);
    const std::int64_t start = position.load(std::memory_order_relaxed);
    const auto count = static_cast<std::int64_t>(frames);
    AudioRingBuffer& ring = feeder->ring();

    // Until the feeder has moved to this run's position the ring holds nothing of it.
    const bool ready = feeder->ready(generation);
    if (ready && !fresh) {
        feeder->dropStaleFrames();
        fresh = true;
    }
    // Frames owed from an underrun are skipped, so what is heard stays at its time.
    if (ready && debt > 0) debt -= static_cast<std::int64_t>(ring.discard(static_cast<std::size_t>(debt)));
    // Nothing is read while debt remains, as those frames would sound late. With a debt of 300 and
    // 200 frames in the ring, 200 are dropped, 100 stay owed and this buffer is silent; its own
    // missing frames are added to the debt below.
    const std::size_t got = !ready || debt > 0 ? 0 : ring.read(left, right, frames);
    if (got < frames) {
        std::fill(left + got, left + frames, 0.0f);
        std::fill(right + got, right + frames, 0.0f);
        const std::int64_t end = ready ? feeder->endFrame() : AudioFeeder::unknownEnd;
        // Running out at the end of the source is no underrun. At start 1000 with 512 frames and
        // an end of 1200, 200 frames are expected, and getting 200 adds no debt. Before the feeder
        // is ready the end counts as unknown, so the whole buffer is owed.
        const std::int64_t expected = std::clamp<std::int64_t>(end - start, 0, count);
        if (static_cast<std::int64_t>(got) < expected) {
            const std::int64_t missing = expected - static_cast<std::int64_t>(got);
            debt += missing;
            underruns.fetch_add(1, std::memory_order_relaxed);
            skippedFrames.fetch_add(static_cast<std::uint64_t>(missing), std::memory_order_relaxed);
        }
    }

    // The chain gets the whole buffer, including parts filled with silence. Muting comes after it,
    // so an effect's tail cannot sound inside a mute phase.
    chain->process(left, right, frames);

    switch (mapping.load(std::memory_order_relaxed)) {
    case 1:
        std::copy_n(left, frames, right);
        break;
    case 2:
        std::copy_n(right, frames, left);
        break;
    default:
        break;
    }
    const float g = gain.load(std::memory_order_relaxed);
    if (g != 1.0f)
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] *= g;
            right[i] *= g;
        }

    if (frozen) {
        // Turns track frames into offsets in this buffer: at start 1000 with 512 frames, a phase
        // from 1200 to 1300 clears offsets 200 to 299. A range outside the buffer clamps to
        // nothing.
        auto silence = [&](std::int64_t from, std::int64_t to) {
            from = std::clamp<std::int64_t>(from - start, 0, count);
            to = std::clamp<std::int64_t>(to - start, 0, count);
            if (to <= from) return;
            std::fill(left + from, left + to, 0.0f);
            std::fill(right + from, right + to, 0.0f);
        };
        silence(frozen->endFrame, noEnd);
        for (const auto& phase : frozen->phases) {
            // The phases are sorted by start, so all later ones begin after this buffer too.
            if (phase.startFrame >= start + count) break;
            silence(phase.startFrame, phase.endFrame);
            // An entry counts in the buffer that contains the phase's start, so a long phase is
            // reported once per pass. Starting playback in the middle of a phase mutes but reports
            // no entry.
            if (phase.startFrame >= start && phase.startFrame >= runStartFrame &&
                phase.endFrame > phase.startFrame) {
                // The index is stored before the count is released, so a main thread that acquires
                // the new count sees this index or a later one.
                lastEnteredPhase.store(phase.index, std::memory_order_relaxed);
                mutePhaseEntries.fetch_add(1, std::memory_order_release);
            }
        }
    }
    position.store(start + count, std::memory_order_relaxed);
    // Must stay last: it tells the main thread that this render has finished with the snapshot it
    // loaded.
    renderCount.fetch_add(1, std::memory_order_seq_cst);
}

AudioTrackPlayer::AudioTrackPlayer(std::unique_ptr<PcmSource> source,
                                   bool underlyingMediaSupportsPreciseTiming,
                                   std::shared_ptr<AudioHardware> hardware)
    : hardware_(hardware ? std::move(hardware) : AudioHardware::shared())
    , render_(std::make_unique<RenderState>())
    , feeder_(std::make_unique<AudioFeeder>(std::move(source), ringFrames))
    , link_(std::make_shared<MainThreadLink>())
    , preciseTiming_(underlyingMediaSupportsPreciseTiming) {
    link_->player = this;
    render_->feeder = feeder_.get();
    render_->chain = &chain_;
    durationSeconds_ = static_cast<double>(feeder_->sourceDurationFrames()) / playbackSampleRate;
    publishSnapshot();
    rebuildAudioGraph();

    // The feeder thread looks at what the render thread left and hands it to the main thread.
    auto forwarded = std::make_shared<std::uint64_t>(0);
    auto loggedUnderruns = std::make_shared<std::uint64_t>(0);
    auto lastLog = std::make_shared<std::chrono::steady_clock::time_point>();
    RenderState* state = render_.get();
    std::weak_ptr<MainThreadLink> link = link_;
    // Runs on the feeder thread, so it only compares counters, logs and posts. The shared values
    // keep its memory between calls, and underruns within one interval are summed into one
    // message.
    feeder_->setPollHook([state, link, forwarded, loggedUnderruns, lastLog] {
        const std::uint64_t entries = state->mutePhaseEntries.load(std::memory_order_acquire);
        if (entries != *forwarded) {
            *forwarded = entries;
            DispatchQueue::mainQueue()->async([link] {
                if (auto l = link.lock(); l && l->player) l->player->handleRenderEvents();
            });
        }
        const std::uint64_t underruns = state->underruns.load(std::memory_order_relaxed);
        const auto now = std::chrono::steady_clock::now();
        if (underruns != *loggedUnderruns &&
            now - *lastLog >= std::chrono::duration<double>(underrunLogIntervalSeconds)) {
            logMessage("Track playback ran dry " + std::to_string(underruns - *loggedUnderruns) +
                       " time(s); frames were skipped to stay in time (" +
                       std::to_string(state->skippedFrames.load()) + " so far).");
            *loggedUnderruns = underruns;
            *lastLog = now;
        }
    });
}

// The order matters. The output goes first because its callback uses the render state, the feeder
// and the chain; the feeder goes next because its hook reads the render state. The current
// snapshot is held by a raw pointer and has to be deleted by hand.
AudioTrackPlayer::~AudioTrackPlayer() {
    link_->player = nullptr;
    unregisterPropertyListenerCallback();
    stopOutput();
    output_.reset();
    feeder_.reset();
    delete render_->snapshot.exchange(nullptr);
}

// Opens the stream at the first start and keeps it across stops; a failed start discards it.
bool AudioTrackPlayer::ensureOutput() {
    if (output_) return true;
    RenderState* state = render_.get();
    auto opened = hardware_->openSteadyOutputStream(
        0, [state](float* const* channels, std::size_t frames) { state->render(channels, frames); });
    if (!opened) {
        logOnce("audio.track.output", "A track cannot play: " + opened.error());
        return false;
    }
    output_ = std::move(*opened);
    return true;
}

void AudioTrackPlayer::stopOutput() {
    if (!running_) return;
    // Once the stream has stopped no render runs, so the render state belongs to this thread.
    if (output_) output_->stop();
    render_->active.store(false, std::memory_order_release);
    // Takes over where the render got to, so a later start without a time resumes there.
    positionFrame_ = render_->position.load();
    feeder_->pause();
    running_ = false;
    freeRetiredSnapshots(true);
    // Delivers a mute phase entry that the hook has not forwarded yet. A block already queued for
    // it then finds the count handled.
    handleRenderEvents();
}

// Seeks, primes the ring and starts the output. With a media clock the start frame follows that
// clock through the slow steps; without one it stays as given.
void AudioTrackPlayer::startAt(std::int64_t frame, const std::function<double()>* mediaTimeNow) {
    if (running_) return;
    positionFrame_ = std::max<std::int64_t>(frame, 0);
    if (!ensureOutput()) return;
    // Opening the output may have taken time, so the clock is read again before the seek; the
    // start never moves back.
    if (mediaTimeNow) positionFrame_ = std::max(positionFrame_, frameAt((*mediaTimeNow)()));
    render_->generation = feeder_->seek(positionFrame_);
    render_->fresh = false;
    chain_.requestReset();
    render_->debt = 0;
    // The result is ignored: after a timeout playback starts with what there is.
    feeder_->waitForFrames(primeFrames, primeTimeoutSeconds);
    if (mediaTimeNow) {
        // Time spent filling is owed like an underrun: the render skips it in the ring.
        const std::int64_t due = frameAt((*mediaTimeNow)());
        // If the seek was to frame 48000 and the clock now stands at 48500, the debt is 500: the
        // render drops those frames from the ring and the first one heard is 48500.
        if (due > positionFrame_) {
            render_->debt = due - positionFrame_;
            positionFrame_ = due;
        }
    }
    render_->position.store(positionFrame_);
    render_->runStartFrame = positionFrame_;
    // Publishes the plain fields set above to the render thread. It comes before the start because
    // the stream may ask for buffers at once.
    render_->active.store(true, std::memory_order_release);
    if (auto status = output_->start(); !status) {
        render_->active.store(false);
        feeder_->pause();
        logMessage("A track cannot play: " + status.error());
        // A stream whose server went away is made anew next time.
        output_.reset();
        return;
    }
    running_ = true;
}

// Runs a change that the render must not overlap, then resumes at positionFrame_, which the change
// may have moved. Calls may nest: the inner one finds playback stopped and leaves the restart to
// the outermost.
template <class F> void AudioTrackPlayer::whileStopped(F&& change) {
    const bool wasRunning = running_;
    stopOutput();
    change();
    if (wasRunning) startAt(positionFrame_);
}

void AudioTrackPlayer::doStartMoviePreview(std::optional<double> timeSeconds) {
    if (running_) return;
    startAt(timeSeconds ? frameAt(*timeSeconds) : positionFrame_);
}

void AudioTrackPlayer::doStartMoviePreviewFollowing(const std::function<double()>& mediaTimeNow) {
    if (running_ || !mediaTimeNow) return;
    startAt(frameAt(mediaTimeNow()), &mediaTimeNow);
}

void AudioTrackPlayer::doStopMoviePreview() {
    stopOutput();
}

void AudioTrackPlayer::setTime(double seconds) {
    whileStopped([&] { positionFrame_ = frameAt(seconds); });
}

double AudioTrackPlayer::currentTime() const {
    // While running this counts frames rendered, which move on a buffer at a time.
    const std::int64_t frame = running_ ? render_->position.load() : positionFrame_;
    return static_cast<double>(frame) / playbackSampleRate;
}

void AudioTrackPlayer::setTrackInternalEndTime(double seconds) {
    // Zero stands for no end of its own; any unusable time is stored as zero.
    internalEndTime_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    publishSnapshot();
}

void AudioTrackPlayer::setMutePhases(std::vector<MutePhase> phases) {
    mutePhases_ = std::move(phases);
    publishSnapshot();
}

void AudioTrackPlayer::setVolumeDelta(float delta) {
    volumeDelta_ = std::isfinite(delta) ? delta : 0.0f;
    render_->gain.store(volumeDelta_ == 0 ? 1.0f : gainForDelta(volumeDelta_), std::memory_order_relaxed);
}

void AudioTrackPlayer::setChannelMapping(std::uint32_t storedMapping) {
    channelMapping_ = channelMappingFromStored(storedMapping);
    render_->mapping.store(static_cast<int>(channelMapping_), std::memory_order_relaxed);
}

// Builds a new snapshot and swaps it in without stopping playback; the next render picks it up.
// The old one is retired rather than deleted, as a render may be using it.
void AudioTrackPlayer::publishSnapshot() {
    auto snapshot = std::make_unique<RenderSnapshot>();
    snapshot->endFrame = internalEndTime_ > 0 ? frameAt(internalEndTime_) : noEnd;
    for (std::size_t i = 0; i < mutePhases_.size(); ++i) {
        const MutePhase& p = mutePhases_[i];
        if (!std::isfinite(p.startTime) || !std::isfinite(p.endTime) || p.endTime <= p.startTime) continue;
        // The index refers to the list as set, so skipped phases do not shift it: if the second of
        // three is invalid, the others keep 0 and 2.
        snapshot->phases.push_back({frameAt(p.startTime), frameAt(p.endTime), i});
    }
    std::stable_sort(snapshot->phases.begin(), snapshot->phases.end(),
                     [](const auto& a, const auto& b) { return a.startFrame < b.startFrame; });
    const RenderSnapshot* old = render_->snapshot.exchange(snapshot.release(), std::memory_order_acq_rel);
    if (old)
        retired_.push_back({std::unique_ptr<const RenderSnapshot>(old),
                            render_->renderCount.load(std::memory_order_seq_cst)});
    freeRetiredSnapshots(!running_);
}

void AudioTrackPlayer::freeRetiredSnapshots(bool renderStopped) {
    // A render that may still hold a retired snapshot has ended once the count moved past it.
    const std::uint64_t count = render_->renderCount.load(std::memory_order_seq_cst);
    // A snapshot retired at count 41 goes once the count reaches 42. With the output stopped,
    // everything can go at once.
    std::erase_if(retired_, [&](const RetiredSnapshot& r) { return renderStopped || count > r.renderCount; });
}

// Reached from the main queue and from stopOutput(). Several entries since the last call lead to
// one delegate call, for the phase entered last.
void AudioTrackPlayer::handleRenderEvents() {
    freeRetiredSnapshots(!running_);
    const std::uint64_t entries = render_->mutePhaseEntries.load(std::memory_order_acquire);
    if (entries == mutePhaseEntriesHandled_) return;
    mutePhaseEntriesHandled_ = entries;
    const std::size_t index = render_->lastEnteredPhase.load(std::memory_order_relaxed);
    // The phases may have been replaced since the render stored the index, hence the range check.
    if (delegate_ && index < mutePhases_.size()) delegate_->mutePhaseEntered(*this, mutePhases_[index]);
}

// --- Chain

bool AudioTrackPlayer::rebuildAudioGraph() {
    // The render uses chain_ through a pointer, so it is replaced only while stopped. Assigning
    // into the same member keeps that pointer valid.
    whileStopped([&] {
        const bool wasListening = listening_;
        // Listeners come off the old units before the chain is replaced; they are set again below
        // on the new ones.
        unregisterPropertyListenerCallback();
        chain_ = AudioEffectChain(effectDictionaries_);
        static std::atomic<std::uint64_t> chainsMade{0};
        // The counter is shared by all players, so no two chains in the process get the same
        // generation.
        chainGeneration_ = ++chainsMade;
        chain_.prepare(playbackSampleRate, maximumFramesPerRender);
        if (wasListening || !chain_.empty()) registerPropertyListenerCallback();
    });
    return true;
}

void AudioTrackPlayer::setEffectDictionaries(std::vector<PropertyList> effectDictionaries) {
    if (effectDictionaries == effectDictionaries_) return;
    // Taken before the rebuild, which replaces the units that hold these settings.
    const UnitConfigurations configurations = unitConfigurations();
    effectDictionaries_ = std::move(effectDictionaries);
    whileStopped([&] {
        rebuildAudioGraph();
        chain_.restoreConfigurations(configurations);
        // Makes the restored state the baseline, so change notices still queued from restoring
        // compare equal and add no undo step.
        currentUnitConfigurations_ = unitConfigurations();
    });
}

void AudioTrackPlayer::configureUnitsFromDictionary(const UnitConfigurations& configurations) {
    whileStopped([&] {
        rebuildAudioGraph();
        chain_.restoreConfigurations(configurations);
        currentUnitConfigurations_ = unitConfigurations();
    });
}

std::optional<std::vector<AudioUnitPreset>> AudioTrackPlayer::presetsOfUnitAtIndex(std::size_t index) const {
    const AudioEffectUnit* unit = chain_.unit(index);
    if (!unit) return std::nullopt;
    auto presets = unit->factoryPresets();
    if (presets.empty()) return std::nullopt;
    return presets;
}

// Returns a position in the factory preset list, not a preset number; -1 if there is no unit, no
// present preset or no match.
int AudioTrackPlayer::indexOfCurrentlySelectedPresetForUnitAtIndex(std::size_t index) const {
    const AudioEffectUnit* unit = chain_.unit(index);
    if (!unit || !unit->presentPreset()) return -1;
    const auto presets = unit->factoryPresets();
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (presets[i].presetNumber == unit->presentPreset()->presetNumber) return static_cast<int>(i);
    return -1;
}

void AudioTrackPlayer::setPreset(std::int32_t presetNumber, std::size_t unitIndex) {
    AudioEffectUnit* unit = chain_.unit(unitIndex);
    if (!unit || !unit->selectFactoryPreset(presetNumber))
        logMessage("error setting preset, " + std::to_string(presetNumber));
    // Moves the baseline along, so choosing a preset here does not also register an undo step
    // through the listener.
    currentUnitConfigurations_ = unitConfigurations();
}

std::optional<PlistBytes> AudioTrackPlayer::presetDataForUnitAtIndex(std::size_t index) const {
    const AudioEffectUnit* unit = chain_.unit(index);
    if (!unit || !unit->presentPreset()) return std::nullopt;
    // Only the preset number is encoded, not the unit's parameter values.
    return unitconfig::encodePresetData(unit->presentPreset()->presetNumber);
}

void AudioTrackPlayer::setPresetData(const PlistBytes& presetData, std::size_t unitIndex) {
    AudioEffectUnit* unit = chain_.unit(unitIndex);
    if (!unit || presetData.empty()) return;
    // Data without a readable number, or with a negative one, leaves the unit as it is.
    if (auto number = unitconfig::presetNumber(presetData); number && *number >= 0)
        unit->selectFactoryPreset(*number);
    currentUnitConfigurations_ = unitConfigurations();
}

// --- Parameter listening

void AudioTrackPlayer::registerPropertyListenerCallback() {
    std::weak_ptr<MainThreadLink> link = link_;
    for (std::size_t i = 0; i < chain_.size(); ++i) {
        AudioEffectUnit* unit = chain_.unit(i);
        if (!unit) continue;
        unit->setParameterListener([this, link](std::uint32_t, float) {
            // Coalesced: one undo step however many parameters moved before the main queue ran.
            auto post = [link] {
                DispatchQueue::mainQueue()->async([link] {
                    if (auto l = link.lock(); l && l->player) l->player->configurationChanged();
                });
            };
            // The pending flag belongs to the main thread, so other threads post every time. Their
            // extra blocks do no harm: the first updates the baseline and the rest find nothing
            // changed.
            if (!isMainThread()) {
                post();
                return;
            }
            if (configurationChangePending_) return;
            configurationChangePending_ = true;
            post();
        });
    }
    listening_ = true;
    currentUnitConfigurations_ = unitConfigurations();
}

void AudioTrackPlayer::unregisterPropertyListenerCallback() {
    for (std::size_t i = 0; i < chain_.size(); ++i)
        if (AudioEffectUnit* unit = chain_.unit(i)) unit->setParameterListener(nullptr);
    listening_ = false;
    currentUnitConfigurations_.clear();
}

// Compares the units with the baseline and hands the delegate the state before the change. The
// flag is cleared first, so that a later change posts again even if this call returns early.
void AudioTrackPlayer::configurationChanged() {
    configurationChangePending_ = false;
    if (!listening_) return;
    const UnitConfigurations now = unitConfigurations();
    if (now == currentUnitConfigurations_) return;
    const UnitConfigurations previous = std::exchange(currentUnitConfigurations_, now);
    if (delegate_) delegate_->registerForUndoWithPreviousConfiguration(previous);
}

// --- Diagnostics

std::uint64_t AudioTrackPlayer::underrunCount() const {
    return render_->underruns.load();
}
std::uint64_t AudioTrackPlayer::skippedFrames() const {
    return render_->skippedFrames.load();
}

bool AudioTrackPlayer::waitForFeeder(std::size_t frames, double timeoutSeconds) {
    return feeder_->waitForFrames(frames, timeoutSeconds);
}

} // namespace vtl
