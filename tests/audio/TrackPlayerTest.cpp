/*
 * Plays two seconds of made-up sound through the track player into a null audio device and
 * compares what the device gets, mostly sample by sample, with what the media holds at that
 * moment. Each sample's value encodes its frame number, so a wrong start, a skipped frame or a
 * swapped channel shows up as a wrong number. The player's feeder reads the source ahead of time
 * and the test pulls the sound out by rendering, so a render has to wait for the feeder unless
 * running dry is what is tested. Delegate calls arrive through the main loop, which the tests run
 * themselves.
 */
#include "audio/AudioEffectDictionary.h"
#include "audio/AudioTrackPlayer.h"
#include "audio/MemoryPcmSource.h"
#include "audio/StereoMixerUnit.h"
#include "platform/audio/NullAudioHardware.h"
#include "platform/foundation/DispatchMainLoop.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace vtl;

namespace {

// 88200 frames, two seconds at 44100 per second. Starts, ends and mute phases in the tests have to
// lie within this length.
constexpr std::size_t mediaFrames = 2 * 44100;

// Every frame of the test media is told apart by its value.
float leftValue(std::int64_t frame) {
    // Frame numbers below 88200 are exact in a float and stay distinct after scaling, so the tests
    // can compare with plain equality instead of a tolerance. Frame 0 gives 0 and can't be told
    // from silence.
    return static_cast<float>(frame) * 1e-6f;
}
// Opposite sign and twice the size of the left value, so swapped or mixed channels can't pass for
// correct ones, except at frame 0.
float rightValue(std::int64_t frame) {
    return -static_cast<float>(frame) * 2e-6f;
}

// Needs at least one channel, since the first is written unconditionally. Channels past the second
// would stay silent.
std::unique_ptr<PcmSource> media(std::uint32_t channels = 2) {
    std::vector<std::vector<float>> planar(channels, std::vector<float>(mediaFrames));
    for (std::size_t i = 0; i < mediaFrames; ++i) {
        planar[0][i] = leftValue(static_cast<std::int64_t>(i));
        if (channels > 1) planar[1][i] = rightValue(static_cast<std::int64_t>(i));
    }
    return std::make_unique<MemoryPcmSource>(std::move(planar));
}

std::int64_t frameOf(double seconds) {
    // The cast drops the fraction: 0.0113378 s is 499.997 frames and gives 499, not 500. The
    // player has to round the same way for the exact comparisons to hold.
    return static_cast<std::int64_t>(seconds * 44100);
}

class TrackPlayerTest : public ::testing::Test {
protected:
    // Shared with the players a test makes, so the test pulls sound from the same device they play
    // into.
    std::shared_ptr<NullAudioHardware> hardware = std::make_shared<NullAudioHardware>();

    std::unique_ptr<AudioTrackPlayer> player(std::uint32_t channels = 2) {
        return std::make_unique<AudioTrackPlayer>(media(channels), true, hardware);
    }

    // Renders like the device would, giving the feeder time to keep ahead.
    NullAudioHardware::RenderedAudio render(AudioTrackPlayer& p, std::size_t frames) {
        NullAudioHardware::RenderedAudio all;
        // Pulls blocks of at most 4096 frames: 10000 frames become 4096, 4096 and 1808. Before
        // each block it waits until the feeder holds that many, because a render that overtook the
        // feeder would bring silence and skipped frames. A failed wait is reported but the loop
        // goes on, so the result still has the length asked for.
        for (std::size_t done = 0; done < frames;) {
            const std::size_t n = std::min<std::size_t>(4096, frames - done);
            EXPECT_TRUE(p.waitForFeeder(n, 30)) << "the feeder is not ahead by " << n << " frames";
            auto part = hardware->render(n);
            all.left.insert(all.left.end(), part.left.begin(), part.left.end());
            all.right.insert(all.right.end(), part.right.begin(), part.right.end());
            done += n;
        }
        return all;
    }
};

} // namespace

TEST_F(TrackPlayerTest, StartInsideABufferBeginsWithTheSampleAtTheStartTime) {
    // The start at the media's beginning, one just short of frame 500 and one in the middle of the
    // media (frame 54444), none of the last two on a round buffer boundary.
    for (double start : {0.0, 0.0113378, 1.2345678}) {
        SCOPED_TRACE(start);
        auto p = player();
        p->doStartMoviePreview(start);
        const auto out = render(*p, 10000);
        const std::int64_t first = frameOf(start);
        for (std::size_t k = 0; k < out.left.size(); ++k) {
            // An assertion that ends the test at the first wrong sample, so one shift doesn't
            // report thousands of failures.
            ASSERT_EQ(out.left[k], leftValue(first + static_cast<std::int64_t>(k))) << k;
            ASSERT_EQ(out.right[k], rightValue(first + static_cast<std::int64_t>(k))) << k;
        }
        EXPECT_EQ(p->underrunCount(), 0u);
    }
}

TEST_F(TrackPlayerTest, MonoIsHeardOnBothChannels) {
    auto p = player(1);
    p->doStartMoviePreview(0.5);
    const auto out = render(*p, 5000);
    for (std::size_t k = 0; k < out.left.size(); ++k) {
        ASSERT_EQ(out.left[k], leftValue(frameOf(0.5) + static_cast<std::int64_t>(k)));
        // Compared with the left output itself: the one stored channel has to arrive on both sides
        // unchanged.
        ASSERT_EQ(out.right[k], out.left[k]);
    }
}

TEST_F(TrackPlayerTest, EndTimeAndEndOfMediaSilenceTheRest) {
    struct Case {
        const char* name;
        double start;
        double internalEnd;
        std::int64_t lastHeardFrame;
    };
    // The end is exclusive: an end at 0.5 s is frame 22050, so 22049 is the last one heard. An
    // internal end of 0 means none is set. In the last case the limit is the last of the 20001
    // rendered frames, so nothing may be silent.
    const Case cases[] = {
        {"internal end", 0.4, 0.5, frameOf(0.5) - 1},
        {"end of media", 1.9, 0, static_cast<std::int64_t>(mediaFrames) - 1},
        {"no end", 0.1, 0, frameOf(0.1) + 20000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = player();
        p->setTrackInternalEndTime(c.internalEnd);
        p->doStartMoviePreview(c.start);
        const auto out = render(*p, 20001);
        for (std::size_t k = 0; k < out.left.size(); ++k) {
            const std::int64_t frame = frameOf(c.start) + static_cast<std::int64_t>(k);
            ASSERT_EQ(out.left[k], frame <= c.lastHeardFrame ? leftValue(frame) : 0.0f) << k;
        }
        // Running out of media is not running dry.
        EXPECT_EQ(p->underrunCount(), 0u);
    }
}

TEST_F(TrackPlayerTest, MutePhasesSilenceExactlyTheirFrames) {
    struct Case {
        const char* name;
        std::vector<MutePhase> phases;
        double start;
    };
    // Rendering covers 20000 frames from the start, enough to pass the end of the last phase in
    // each case. Starting at 0.25 s inside the phase up to 0.3 s, the first 2205 frames are silent
    // and frame 13230 is the first one heard.
    const Case cases[] = {
        {"a later phase", {{0.3, 0.35}}, 0.2},
        {"starting inside a phase", {{0.1, 0.3}}, 0.25},
        {"several, unsorted", {{0.6, 0.62}, {0.25, 0.26}, {0.4, 0.45}}, 0.2},
        {"an empty phase is ignored", {{0.3, 0.3}}, 0.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = player();
        p->setMutePhases(c.phases);
        p->doStartMoviePreview(c.start);
        const auto out = render(*p, 20000);
        for (std::size_t k = 0; k < out.left.size(); ++k) {
            const std::int64_t frame = frameOf(c.start) + static_cast<std::int64_t>(k);
            bool muted = false;
            // A phase includes its start frame and excludes its end frame, so one with equal start
            // and end mutes nothing.
            for (const auto& phase : c.phases)
                muted = muted || (frame >= frameOf(phase.startTime) && frame < frameOf(phase.endTime));
            ASSERT_EQ(out.left[k], muted ? 0.0f : leftValue(frame)) << k;
        }
    }
}

TEST_F(TrackPlayerTest, EnteringAMutePhaseReachesTheDelegateOnTheMainThread) {
    // Declared before the player, so it is destroyed after it and the pointer the player was given
    // stays valid. The list has no lock, which works because the calls come on the thread that
    // runs the main loop.
    struct Delegate : AudioTrackPlayerDelegate {
        std::vector<MutePhase> entered;
        void mutePhaseEntered(AudioTrackPlayer&, const MutePhase& phase) override {
            entered.push_back(phase);
        }
    } delegate;
    auto p = player();
    p->setDelegate(&delegate);
    p->setMutePhases({{0.05, 0.06}});
    p->doStartMoviePreview(0.0);
    render(*p, 4096);
    // The phase starts at frame 2205, within the 4096 frames just rendered, so an empty list also
    // shows that rendering doesn't call the delegate directly. The call comes when the main loop
    // runs below.
    EXPECT_TRUE(delegate.entered.empty()); // not before the phase
    render(*p, 4096);
    ASSERT_TRUE(runMainLoopUntil([&] { return !delegate.entered.empty(); }, 2.0));
    EXPECT_EQ(delegate.entered.front(), (MutePhase{0.05, 0.06}));
}

TEST_F(TrackPlayerTest, GainAndItsClamp) {
    struct Case {
        float delta;
        float gain;
    };
    // The delta isn't a plain factor: 0 leaves the sound as it is, 1 gives 2.5 times and -0.5 a
    // quarter. From -1 downwards the gain stays 0 and never turns negative, which would invert the
    // sound.
    for (const auto& c : {Case{0, 1}, Case{1, 2.5f}, Case{-0.5f, 0.25f}, Case{-1, 0}, Case{-3, 0}}) {
        SCOPED_TRACE(c.delta);
        auto p = player();
        p->setVolumeDelta(c.delta);
        p->doStartMoviePreview(0.3);
        const auto out = render(*p, 3000);
        for (std::size_t k = 0; k < out.left.size(); ++k)
            ASSERT_EQ(out.left[k], leftValue(frameOf(0.3) + static_cast<std::int64_t>(k)) * c.gain) << k;
    }
}

TEST_F(TrackPlayerTest, ChannelMappings) {
    struct Case {
        std::uint32_t stored;
        bool leftFromLeft;
        bool rightFromLeft;
    };
    // 0 keeps the channels apart, 1 puts the left on both sides and 2 the right on both. A stored
    // value outside this range, here 7, acts like 2.
    for (const auto& c :
         {Case{0, true, false}, Case{1, true, true}, Case{2, false, false}, Case{7, false, false}}) {
        SCOPED_TRACE(c.stored);
        auto p = player();
        p->setChannelMapping(c.stored);
        p->doStartMoviePreview(0.0);
        const auto out = render(*p, 2000);
        for (std::size_t k = 0; k < out.left.size(); ++k) {
            const auto f = static_cast<std::int64_t>(k);
            ASSERT_EQ(out.left[k], c.leftFromLeft ? leftValue(f) : rightValue(f));
            ASSERT_EQ(out.right[k], c.rightFromLeft ? leftValue(f) : rightValue(f));
        }
    }
}

TEST_F(TrackPlayerTest, RepeatedStartAndStop) {
    auto p = player();
    p->doStopMoviePreview(); // stopping a stopped player does nothing
    EXPECT_FALSE(p->playerRunning());
    p->doStartMoviePreview(0.5);
    render(*p, 1000);
    p->doStartMoviePreview(0.0); // already running: ignored
    auto out = render(*p, 10);
    // Frame 23050, the one after the first 1000. Had the second start taken effect, this would be
    // frame 0.
    EXPECT_EQ(out.left[0], leftValue(frameOf(0.5) + 1000));
    p->doStopMoviePreview();
    p->doStopMoviePreview();
    EXPECT_FALSE(p->playerRunning());
    // The helper also waits for the feeder here, so that wait has to succeed on a stopped player
    // too.
    EXPECT_EQ(render(*p, 100).left, std::vector<float>(100, 0.0f)); // silent while stopped
    // Without a time it goes on where it stopped.
    p->doStartMoviePreview();
    out = render(*p, 10);
    // 1000 and 10 frames were heard before the stop. The 100 silent frames rendered while stopped
    // don't move the position.
    EXPECT_EQ(out.left[0], leftValue(frameOf(0.5) + 1010));
    p->doStopMoviePreview();
    p->doStartMoviePreview(1.0);
    EXPECT_EQ(render(*p, 1).left[0], leftValue(frameOf(1.0)));
}

TEST_F(TrackPlayerTest, NewChainOrSeekWhilePlayingResumesInPlace) {
    auto p = player();
    p->doStartMoviePreview(0.2);
    render(*p, 3000);
    auto mixer = audioeffect::stereoMixerDictionary();
    p->setEffectDictionaries({mixer});
    EXPECT_TRUE(p->playerRunning());
    ASSERT_EQ(p->unitCount(), 1u);
    // Frame 11820 follows the 3000 already heard, so the rebuilt chain loses and repeats nothing.
    // A mixer at its default settings has to pass the sample through unchanged.
    EXPECT_EQ(render(*p, 1).left[0], leftValue(frameOf(0.2) + 3000));
    p->unitAtIndex(0)->setParameter(StereoMixerUnit::Volume, 0.5f);
    p->setEffectDictionaries({mixer}); // an equal list changes nothing
    EXPECT_EQ(p->unitAtIndex(0)->parameter(StereoMixerUnit::Volume), 0.5f);
    p->setTime(1.5);
    EXPECT_TRUE(p->playerRunning());
    // The halved value shows that the seek kept the unit's volume as well as moving to frame
    // 66150.
    EXPECT_EQ(render(*p, 1).left[0], leftValue(frameOf(1.5)) * 0.5f);
}

TEST_F(TrackPlayerTest, ChangedParametersReachTheDelegateForUndo) {
    struct Delegate : AudioTrackPlayerDelegate {
        std::vector<UnitConfigurations> previous;
        void registerForUndoWithPreviousConfiguration(const UnitConfigurations& p) override {
            previous.push_back(p);
        }
    } delegate;
    auto p = player();
    p->setDelegate(&delegate);
    p->setEffectDictionaries({audioeffect::stereoMixerDictionary()});
    // Taken before either change, since the undo step has to restore this state and not the one
    // between the two.
    const UnitConfigurations before = p->unitConfigurations();
    p->unitAtIndex(0)->setParameter(StereoMixerUnit::Volume, 0.25f);
    p->unitAtIndex(0)->setParameter(StereoMixerUnit::Pan, 0.5f);
    ASSERT_TRUE(runMainLoopUntil([&] { return !delegate.previous.empty(); }, 2.0));
    // One more turn of the main loop, so a second notification still waiting would be counted
    // below.
    runMainLoopOnce();
    // Both changes made before the main queue ran are one undo step.
    ASSERT_EQ(delegate.previous.size(), 1u);
    EXPECT_EQ(delegate.previous.front(), before);

    // Configurations carry over a chain change by subtype.
    p->setEffectDictionaries(
        {audioeffect::makeEffectDictionary(audioeffect::effectType, fourCharCode("lpas")),
         audioeffect::stereoMixerDictionary()});
    // The mixer has moved from index 0 to 1 behind the new filter, so matching by position would
    // have lost its volume.
    EXPECT_EQ(p->unitAtIndex(1)->parameter(StereoMixerUnit::Volume), 0.25f);
}

TEST_F(TrackPlayerTest, PresetsOfUnits) {
    auto p = player();
    p->setEffectDictionaries(
        {audioeffect::makeEffectDictionary(audioeffect::effectType, fourCharCode("mrev")),
         audioeffect::makeEffectDictionary(audioeffect::effectType, fourCharCode("lpas"))});
    ASSERT_TRUE(p->presetsOfUnitAtIndex(0));
    EXPECT_EQ(p->presetsOfUnitAtIndex(0)->at(2).presetName, "Large Hall");
    EXPECT_FALSE(p->presetsOfUnitAtIndex(1)); // a unit without factory presets
    EXPECT_FALSE(p->presetsOfUnitAtIndex(5));
    // -1 means no preset has been chosen yet.
    EXPECT_EQ(p->indexOfCurrentlySelectedPresetForUnitAtIndex(0), -1);
    // The preset comes first and the unit's index second, here and in setPresetData.
    p->setPreset(2, 0);
    EXPECT_EQ(p->indexOfCurrentlySelectedPresetForUnitAtIndex(0), 2);
    EXPECT_EQ(p->presetDataForUnitAtIndex(0), unitconfig::encodePresetData(2));
    p->setPresetData(unitconfig::encodePresetData(1), 0);
    EXPECT_EQ(p->indexOfCurrentlySelectedPresetForUnitAtIndex(0), 1);
}

namespace {

// A source whose reads wait until the test opens it, as a slow decoder would.
class GatedSource : public PcmSource {
public:
    explicit GatedSource(std::unique_ptr<PcmSource> inner)
        : inner_(std::move(inner)) {}
    std::uint32_t channelCount() const override { return inner_->channelCount(); }
    std::int64_t durationFrames() const override { return inner_->durationFrames(); }
    Status seek(std::int64_t frame) override { return inner_->seek(frame); }
    Result<std::size_t> read(float* const* channels, std::size_t frames) override {
        // Holds the calling thread until the flag is set, so the player must read on a thread
        // other than the test's, which is the one that opens the gate.
        while (!open.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return inner_->read(channels, frames);
    }
    // Static because the player takes ownership of the source, leaving the test no pointer to it.
    // The value outlives a test, so a test has to set it before use.
    static inline std::atomic<bool> open{false};

private:
    std::unique_ptr<PcmSource> inner_;
};

} // namespace

TEST_F(TrackPlayerTest, UnderrunPlaysSilenceAndSkipsToStayInTime) {
    GatedSource::open = false;
    AudioTrackPlayer p(std::make_unique<GatedSource>(media()), true, hardware);
    p.doStartMoviePreview(0.1);
    // Rendered straight from the device: the fixture's helper would wait for a feeder that can't
    // get ahead while the gate is shut.
    const auto dry = hardware->render(2048);
    EXPECT_EQ(dry.left, std::vector<float>(2048, 0.0f));
    EXPECT_GE(p.underrunCount(), 1u);
    EXPECT_EQ(p.skippedFrames(), 2048u);
    // The checks above are EXPECTs, which carry on after a failure, so the gate is always opened
    // before the player is destroyed and no read is left waiting.
    GatedSource::open = true;
    ASSERT_TRUE(p.waitForFeeder(8192, 30));
    const auto out = hardware->render(100);
    // The start is frame 4410 and 2048 frames passed in silence, so the sound comes in at 6458,
    // where it would be had nothing been late.
    for (std::size_t k = 0; k < out.left.size(); ++k)
        ASSERT_EQ(out.left[k], leftValue(frameOf(0.1) + 2048 + static_cast<std::int64_t>(k)));
}
