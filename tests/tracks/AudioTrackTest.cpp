// Audio track objects on the null audio backend, with playback driven by hand: when the player
// starts (at once, by timer, not at all), where, and with which internal end; effects, settings,
// undo, archives and copies.

#include "AudioTrackSupport.h"
#include "audio/AudioEffectDictionary.h"
#include "audio/AudioTrackPlayer.h"
#include "model/CompositionObjectsContainerTrack.h"
#include "model/support/UndoRoundTrip.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/NullAudioHardware.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionAudioTrackMutePhase.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace vtl {
namespace {

using test::AudioTrackFixture;

// Puts a null audio backend in place of the shared hardware, so players can be started and
// inspected without a sound device. The tests drive playback through document_: play(at) sets the
// playhead and posts the container's start notification, the tracks answer it by starting their
// player, setting a timer or doing nothing, and the checks then read the track and its player. The
// playhead moves when a test moves it, and timers need the main loop to be run, so a test that
// waits for one has to pump the loop itself.
class AudioTrackTest : public AudioTrackFixture {
protected:
    // The base constructor has run by now, but no track exists yet, so players made in a test body
    // find the null hardware.
    AudioTrackTest() { AudioHardware::setShared(std::make_shared<NullAudioHardware>()); }
    // This runs before the base destructor, so the shared hardware is reset while tracks_ still
    // holds the tracks of the test.
    ~AudioTrackTest() override { AudioHardware::setShared(nullptr); }
};

// The array reference takes a literal of exactly four characters plus its terminator, so a subtype
// of another length does not compile. The name given here comes back from a track with a prefix:
// "Delay" is listed and removed as "effect_Delay".
EffectEntry audioEffectEntry(const char* name, const char (&subtype)[5]) {
    PropertyList made =
        audioeffect::makeEffectDictionary(audioeffect::effectType, fourCharCode(subtype), name, name);
    // Returned by value, so the entry outlives the local property list it is read from.
    return *made.dictionaryValue();
}

// Every case adds its own track and leaves the earlier ones in the container, so those hear the
// later play and stop notifications too. The checks look at the track of the current case, which
// keeps the cases independent.
TEST_F(AudioTrackTest, PlaybackStartsThePlayerAtOnceByTimerOrNotAtAll) {
    struct Case {
        const char* name;
        // Media time is the global playhead minus this: a playhead of 1.5 with a start of 1.0
        // gives offset 0.5. The trim does not shift it, so 2.0 with a start of 1.0 and a trim of
        // 0.5 gives 1.0, not 0.5.
        double startTime;  // global time of media time 0
        double movieStart; // trim window (media seconds)
        double playAt;     // global playhead at the start of playback
        bool runningAtOnce;
        // Set when the trimmed start still lies ahead. Start 0.3 with the playhead at 0.1 waits
        // 0.2 s; a trim of 0.25 on a track starting at 0 waits 0.15 s and then plays from media
        // time 0.25.
        bool timer;
        double offset; // media time the player starts at
    };
    // The tone lasts 3 s: snap window [startTime + movieStart, startTime + 3).
    const Case cases[] = {
        {"playhead inside", 1.0, 0.0, 1.5, true, false, 0.5},
        {"playhead inside a trimmed track", 1.0, 0.5, 2.0, true, false, 1.0},
        {"start lies ahead: by timer at offset 0", 0.3, 0.0, 0.1, false, true, 0.0},
        {"trimmed start ahead: by timer at the trim", 0.0, 0.25, 0.1, false, true, 0.25},
        {"ends within 50 ms: nothing", 0.0, 0.0, 2.97, false, false, 0.0},
        {"ended: nothing", 0.0, 0.0, 3.5, false, false, 0.0},
        {"just over 50 ms before the end: plays", 0.0, 0.0, 2.94, true, false, 2.94},
    };
    // The two cases near the end bracket the 50 ms limit: from 2.97 there are 0.03 s left and
    // nothing starts, from 2.94 there are 0.06 s left and the player runs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto track = audioTrack(tone());
        track->setStartTime(vtl::test::timeMoveKey(), c.startTime);
        if (c.movieStart > 0) track->setMovieStartTime(c.movieStart);
        ASSERT_TRUE(track->player());
        play(c.playAt);
        EXPECT_EQ(track->player()->playerRunning(), c.runningAtOnce);
        // playerShouldPlay follows the running player here, so a track that is waiting for its
        // timer answers false.
        EXPECT_EQ(track->playerShouldPlay(), c.runningAtOnce);
        EXPECT_EQ(track->hasScheduledPlay(), c.timer);
        if (c.timer) {
            // The document's playhead reaches the start when the timer fires.
            document_.playhead = c.startTime + c.movieStart;
            // Both timers are due within 0.2 s; the 2 s limit leaves room for a busy machine and
            // ends the wait early once the player runs.
            EXPECT_TRUE(runMainLoopUntil([&] { return track->player()->playerRunning(); }, 2.0));
            EXPECT_FALSE(track->hasScheduledPlay());
        }
        // The offset is checked just where a player started; in the two cases that start nothing
        // the 0.0 in the table is a filler.
        if (c.runningAtOnce || c.timer) {
            EXPECT_NEAR(track->player()->currentTime(), c.offset, 1e-3);
        }
        // One stop has to clear both ways of playing, a running player and a pending timer,
        // whichever the case used.
        document_.stopPlay();
        EXPECT_FALSE(track->player()->playerRunning());
        EXPECT_FALSE(track->hasScheduledPlay());
        EXPECT_FALSE(track->playerShouldPlay());
    }
}

TEST_F(AudioTrackTest, StoppingBeforeTheTimerFiresStartsNothing) {
    auto track = audioTrack(tone());
    track->setStartTime(vtl::test::timeMoveKey(), 0.2);
    play(0.0);
    ASSERT_TRUE(track->hasScheduledPlay());
    document_.stopPlay();
    // The predicate stays false, so the loop runs for the full 0.4 s, twice the 0.2 s delay of the
    // timer. A timer that survived the stop would fire within that time.
    runMainLoopUntil([] { return false; }, 0.4);
    EXPECT_FALSE(track->player()->playerRunning());
}

TEST_F(AudioTrackTest, MutedDisabledAndOtherLanguageTracksStaySilent) {
    auto muted = audioTrack(tone());
    muted->setMuted(true);
    auto disabled = audioTrack(tone());
    // Disabling goes by the number of the container's track, not by the audio object. The two
    // sounds sit on container tracks of their own, so the muted one is silent through its own
    // flag.
    container()->setTrackDisabled(disabled->containerTrack()->trackNumber(), true);
    play(0.5);
    EXPECT_FALSE(muted->player()->playerRunning());
    EXPECT_FALSE(disabled->player()->playerRunning());
    document_.stopPlay();
}

// Checks which end the player is given. When the clip length is close to the 3 s of the media the
// internal end is 0, which stands for the end of the media; otherwise it is the trim end. The
// limit lies above 0.05 s and no higher than 0.1 s: length 2.95 gives 0, length 2.9 gives 3.0.
TEST_F(AudioTrackTest, InternalEndFollowsTheDistanceOfTheClipFromTheMediaEnd) {
    struct Case {
        const char* name;
        double clipLength; // endTime − startTime
        double movieEnd;
        double internalEnd;
    };
    const Case cases[] = {
        {"same length: media end", 3.0, 3.0, 0.0},
        {"0.05 s apart: media end", 2.95, 3.0, 0.0},
        {"0.1 s apart: trim end", 2.9, 3.0, 3.0},
        {"a second apart: trim end", 2.0, 3.0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept off the timeline: the end time is worked out from the track's own times, with no
        // playback involved.
        auto track = audioTrack(tone(), false);
        track->setMovieStartTimeMovieEndTimeForPlayer(0.0, c.movieEnd);
        track->setStartTimeEndTime(vtl::test::timeMoveKey(), 0.0, c.clipLength);
        // Asked for explicitly after both the trim and the clip times are set, because the result
        // depends on the two together.
        track->verifyPlayerInternalEndTime();
        EXPECT_EQ(track->player()->trackInternalEndTime(), c.internalEnd);
    }
}

TEST_F(AudioTrackTest, MovingThePlayheadDuringPlaybackRestartsAtTheNewMediaTime) {
    auto track = audioTrack(tone());
    track->setStartTime(vtl::test::timeMoveKey(), 1.0);
    track->setMovieStartTime(0.5);
    play(2.0);
    ASSERT_TRUE(track->player()->playerRunning());
    // The argument is a global time: 3.0 minus the start time 1.0 is media time 2.0. The player is
    // already running, so it has to jump there rather than carry on from 1.0.
    track->setCurrentMovieTime(3.0);
    EXPECT_TRUE(track->player()->playerRunning());
    EXPECT_NEAR(track->player()->currentTime(), 2.0, 1e-3) << "media time, whatever the trim";
    // Global 0.5 lies before the trimmed start at 1.0 + 0.5 = 1.5, so the running player must stop
    // and give way to a timer.
    track->setCurrentMovieTime(0.5);
    EXPECT_FALSE(track->player()->playerRunning());
    EXPECT_TRUE(track->hasScheduledPlay()) << "the trimmed start lies 1 s ahead";
    document_.stopPlay();
}

TEST_F(AudioTrackTest, EffectsAreRefusedUnlessAudioAndInterruptPlayback) {
    auto track = audioTrack(tone());
    EffectEntry notAudio = audioEffectEntry("Delay", "dely");
    // Same subtype as the entry accepted further down; the "audio" flag alone makes the
    // difference.
    notAudio.set("audio", PropertyList(false));
    EXPECT_FALSE(track->canAddEffectAtTime(notAudio, 0.5));
    EXPECT_FALSE(track->canAddEffectAtTime(notAudio, 0.5, 0.1).accepted);
    // Adding has to refuse by itself, even when the caller ignored the answer of
    // canAddEffectAtTime: the chain stays empty.
    track->addEffectAtTime(notAudio, 0.5);
    EXPECT_EQ(track->player()->unitCount(), 0u);

    const EffectEntry delay = audioEffectEntry("Delay", "dely");
    const auto placement = track->canAddEffectAtTime(delay, 0.5, 0.1);
    EXPECT_TRUE(placement.accepted);
    EXPECT_EQ(placement.toTime, track->endTime() + track->startTime());

    // Accounts for the first of the two starts counted below; changing the chain adds one stop and
    // one start.
    play(0.5);
    track->addEffectAtTime(delay, 0.5);
    EXPECT_EQ(document_.stops, 1) << "paused for the new chain";
    EXPECT_EQ(document_.starts, 2) << "and resumed";
    EXPECT_TRUE(track->player()->playerRunning());
    EXPECT_EQ(track->player()->unitCount(), 1u);
    EXPECT_EQ(track->namesOfAllUsedEffects(), (std::vector<std::string>{"effect_Delay"}));
    EXPECT_FALSE(track->canAddEffectAtTime(delay, 0.5)) << "one of a kind";

    // Removal goes by the prefixed name and also happens during playback, after which the player
    // must be running again.
    track->removeEffect("effect_Delay");
    EXPECT_EQ(track->player()->unitCount(), 0u);
    EXPECT_TRUE(track->namesOfAllUsedEffects().empty());
    EXPECT_TRUE(track->player()->playerRunning());
    document_.stopPlay();
}

// Settings are not kept per unit: two units of subtype "greq" with different names yield one
// entry. When both have settings the later unit's go into the entry, and applying it reaches the
// first unit.
TEST_F(AudioTrackTest, TwoUnitsOfOneSubtypeShareOneSettingsEntryAppliedToTheFirst) {
    auto track = audioTrack(tone());
    EffectEntry second = audioEffectEntry("GraphicEQ", "greq");
    second.set("name", PropertyList(std::string("GraphicEQ2")));
    track->setEffects({audioEffectEntry("GraphicEQ", "greq"), second});
    ASSERT_EQ(track->player()->unitCount(), 2u);
    const UnitConfigurations settings = track->player()->unitConfigurations();
    EXPECT_EQ(settings.size(), 1u);
    ASSERT_TRUE(track->player()->presetsOfUnitAtIndex(0));
    // The first argument is the preset, the second the index of the unit, so this changes the
    // second equalizer and leaves unit 0 alone.
    track->player()->setPreset(1, 1);
    const UnitConfigurations changed = track->player()->unitConfigurations();
    track->setEffectSettings(changed);
    EXPECT_EQ(track->player()->indexOfCurrentlySelectedPresetForUnitAtIndex(0), 1)
        << "the shared entry, taken from the second unit, went to the first";
}

TEST_F(AudioTrackTest, VolumeAndMappingReachThePlayerOnlyWhenChanged) {
    auto track = audioTrack(tone());
    track->setVolumeDelta(0.25f);
    EXPECT_EQ(track->player()->volumeDelta(), 0.25f);
    // Changes the player behind the track's back. The track still holds 0.25, so if it passed the
    // same value on again the player would read 0.25 instead of 0.5.
    track->player()->setVolumeDelta(0.5f);
    track->setVolumeDelta(0.25f);
    EXPECT_EQ(track->player()->volumeDelta(), 0.5f) << "the same value again does not reach the player";
    track->setChannelMapping(1);
    EXPECT_EQ(track->player()->channelMapping(), ChannelMapping::BothLeft);
}

TEST_F(AudioTrackTest, MutingDuringPlaybackRestartsIt) {
    auto track = audioTrack(tone());
    play(0.5);
    // Muting takes effect through a stop and a new start of the whole document: play() made the
    // first start, this makes the second, and the track then declines to join in.
    track->setMuted(true);
    EXPECT_EQ(document_.stops, 1);
    EXPECT_EQ(document_.starts, 2);
    EXPECT_FALSE(track->player()->playerRunning()) << "a muted track does not start again";
    // The document still counts as playing after the restart, so lifting the mute brings the sound
    // back without another play().
    track->setMuted(false);
    EXPECT_TRUE(track->player()->playerRunning());
    document_.stopPlay();
}

TEST_F(AudioTrackTest, MutePhasesReachThePlayer) {
    auto track = audioTrack(tone());
    auto phase = track->addNewTriggeredStateAtGlobalTimes(1.0, 1.5);
    ASSERT_TRUE(phase);
    EXPECT_TRUE(std::dynamic_pointer_cast<CompositionAudioTrackMutePhase>(phase));
    EXPECT_EQ(track->player()->mutePhases(), (std::vector<MutePhase>{{1.0, 1.5}}));
    // The edit is made on the phase alone; it has to find its way through the track to the player,
    // with no further call on the track.
    phase->setEndTime(2.0);
    EXPECT_EQ(track->player()->mutePhases(), (std::vector<MutePhase>{{1.0, 2.0}}));
    auto copied = std::dynamic_pointer_cast<CompositionAudioTrackMutePhase>(phase->copy());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->startTime(), 1.0);
    // A copied phase still refers to the track it was copied from.
    EXPECT_EQ(copied->object(), track.get());
}

TEST_F(AudioTrackTest, SettingsUndo) {
    auto track = audioTrack(tone());
    track->setEffects({audioEffectEntry("GraphicEQ", "greq")});
    // Gives the main loop a turn between the set-up and the edits, so that the undo steps checked
    // below do not take in the setEffects call.
    runMainLoopOnce(0);
    test::UndoRoundTrip roundTrip(*document_.undoManager(), document_.objectsContainer());
    roundTrip.check("muted", [&] { track->setMuted(true); });
    roundTrip.check("volume", [&] { track->setVolumeDelta(-0.5f); });
    // This is a copy: changing it leaves the track and the player alone until setEffectSettings
    // hands it back.
    UnitConfigurations changed = track->player()->unitConfigurations();
    ASSERT_EQ(changed.size(), 1u);
    changed.begin()->second.set("presetData", PropertyList(unitconfig::encodePresetData(2)));
    roundTrip.check("effect settings", [&] { track->setEffectSettings(changed); });
}

// Covers an edit made directly on a unit, which the track learns of afterwards. The order matters:
// take the old configuration, change the unit, then hand the old one to the track, which registers
// it for undo and adopts the player's present configuration as its settings.
TEST_F(AudioTrackTest, AUnitEditRegistersUndoOfTheWholeConfiguration) {
    auto track = audioTrack(tone());
    track->setEffects({audioEffectEntry("GraphicEQ", "greq")});
    runMainLoopOnce(0);
    const UnitConfigurations before = track->player()->unitConfigurations();
    track->player()->setPreset(1, 0);
    track->registerForUndoWithPreviousConfiguration(before);
    ASSERT_TRUE(track->effectSettings());
    EXPECT_EQ(*track->effectSettings(), track->player()->unitConfigurations());
    // Closes the turn in which the edit was registered before it is undone. The undo must restore
    // both the track's settings and the live units.
    runMainLoopOnce(0);
    document_.undoManager()->undo();
    ASSERT_TRUE(track->effectSettings());
    EXPECT_EQ(*track->effectSettings(), before);
    EXPECT_EQ(track->player()->unitConfigurations(), before);

    // Outside a document there is no undo manager: reported, nothing breaks.
    auto loose = makeModelObject<CompositionAudioTrackObject>(nullptr);
    loose->registerForUndoWithPreviousConfiguration(before);
    EXPECT_FALSE(loose->effectSettings());
}

TEST_F(AudioTrackTest, ArchiveRoundTrip) {
    auto track = audioTrack(tone());
    track->setEffects({audioEffectEntry("GraphicEQ", "greq")});
    // Set on the player and not through the track, so the archive has to pick up the live
    // configuration of the units; the decoded settings are compared with exactly that.
    track->player()->setPreset(1, 0);
    track->setMuted(true);
    track->setVolumeDelta(0.3f);
    // Samples set by hand count as a finished extraction, which is why the decoded track reports
    // its waveform as done.
    track->setSamples({0.2f, -0.6f, 0.4f});
    track->addNewTriggeredStateAtGlobalTimes(0.5, 1.0);
    auto bytes = KeyedArchiver::archivedData(track);
    ASSERT_TRUE(bytes) << bytes.error();
    auto decoded = KeyedUnarchiver::unarchive<CompositionAudioTrackObject>(bytes.value());
    ASSERT_TRUE(decoded) << decoded.error();
    auto& read = **decoded;
    EXPECT_TRUE(read.muted());
    EXPECT_EQ(read.volumeDelta(), 0.3f);
    ASSERT_TRUE(read.effectSettings());
    EXPECT_EQ(*read.effectSettings(), track->player()->unitConfigurations());
    EXPECT_TRUE(read.waveformExtractionDone());
    EXPECT_EQ(
        std::vector<float>(read.originalWaveformExtents().begin(), read.originalWaveformExtents().end()),
        (std::vector<float>{0.2f, -0.6f, 0.4f}));
    EXPECT_EQ(std::vector<float>(read.waveformExtents().begin(), read.waveformExtents().end()),
              std::vector<float>(track->waveformExtents().begin(), track->waveformExtents().end()));
    EXPECT_EQ(read.propertyNames(), CompositionAudioTrackObject::defaultPropertyNames());
    EXPECT_EQ(read.namesOfAllUsedEffects(), (std::vector<std::string>{"effect_GraphicEQ"}));
    // A decoded track needs a container before its resources can be loaded, and the player is
    // looked at after that. Settings, mute phases and volume must then reach the new player
    // without being set again.
    read.setObjectsContainer(container());
    ASSERT_TRUE(read.loadResources());
    ASSERT_TRUE(read.player());
    EXPECT_EQ(read.player()->unitConfigurations(), track->player()->unitConfigurations());
    EXPECT_EQ(read.player()->mutePhases(), (std::vector<MutePhase>{{0.5, 1.0}}));
    EXPECT_EQ(read.player()->volumeDelta(), 0.3f);
    // The decoded track is not in tracks_, so the fixture does not clean up after it and the test
    // has to.
    read.prepareForDeletion();
}

TEST_F(AudioTrackTest, ACopyHasTheSameSettingsWaveformTrimAndVolumeAndItsOwnPlayer) {
    auto track = audioTrack(tone());
    track->setEffects({audioEffectEntry("GraphicEQ", "greq")});
    track->player()->setPreset(1, 0);
    track->setSamples({0.1f, 0.5f});
    track->setMovieStartTime(0.5);
    track->setMovieEndTime(2.5);
    track->setVolumeDelta(-0.25f);
    auto copy = std::dynamic_pointer_cast<CompositionAudioTrackObject>(track->copy());
    ASSERT_TRUE(copy);
    // Handed to the fixture so that its destructor cancels an extraction of the copy as well.
    tracks_.push_back(copy);
    ASSERT_TRUE(copy->player());
    EXPECT_NE(copy->player(), track->player());
    EXPECT_EQ(copy->player()->unitConfigurations(), track->player()->unitConfigurations());
    EXPECT_EQ(copy->numberSamples(), 2u);
    EXPECT_EQ(copy->maxWaveExtent(), track->maxWaveExtent());
    EXPECT_EQ(copy->movieStartTime(), 0.5);
    EXPECT_EQ(copy->movieEndTime(), 2.5);
    // The trim end has to arrive in the copy's own player; 0 would mean playing on to the end of
    // the media at 3 s.
    EXPECT_EQ(copy->player()->trackInternalEndTime(), 2.5);
    EXPECT_EQ(copy->volumeDelta(), -0.25f);
    EXPECT_EQ(copy->player()->volumeDelta(), -0.25f);
}

TEST_F(AudioTrackTest, FixedAnswersOfASound) {
    auto track = audioTrack(tone());
    EXPECT_TRUE(track->isAudioObject());
    EXPECT_FALSE(track->isVideoTrack());
    EXPECT_FALSE(track->canEnableAnimations());
    EXPECT_TRUE(track->allowsAddingTriggeredStates());
    EXPECT_EQ(track->numberOfChannels(), 1u);
    EXPECT_EQ(track->propertyNames(), CompositionAudioTrackObject::defaultPropertyNames());
    // The request is accepted silently and has no effect, in line with canEnableAnimations being
    // false.
    track->setAnimationEnabled(true);
    EXPECT_FALSE(track->isAnimationEnabled());
}

TEST_F(AudioTrackTest, DeletingAPlayingTrackSilencesIt) {
    auto track = audioTrack(tone());
    play(0.5);
    ASSERT_TRUE(track->player()->playerRunning());
    // The document is still playing here, so the silence comes from the deletion itself and not
    // from a stop notification.
    track->prepareForDeletion();
    EXPECT_FALSE(track->player()->playerRunning());
    document_.stopPlay();
}

// Opening its first stream takes a while, as a sound server on a busy machine may.
class SlowToOpenHardware : public NullAudioHardware {
public:
    static constexpr double openSeconds = 0.3;
    Result<std::unique_ptr<AudioOutputStream>> openOutputStream(std::uint32_t deviceID,
                                                                AudioRenderCallback callback) override {
        // exchange returns the previous value in one atomic step, so a single call sees false and
        // sleeps, even if streams are opened from several threads.
        if (!openedBefore_.exchange(true))
            std::this_thread::sleep_for(std::chrono::duration<double>(openSeconds));
        return NullAudioHardware::openOutputStream(deviceID, std::move(callback));
    }

private:
    std::atomic<bool> openedBefore_{false};
};

// All tracks of one playback count from one instant: the first track's slow start neither delays
// the tracks notified after it nor puts its own sound behind theirs.
TEST_F(AudioTrackTest, ASlowFirstPlayerKeepsToTheSharedStartOfPlayback) {
    auto hardware = std::make_shared<SlowToOpenHardware>();
    // Replaces the fixture's hardware before the first track is made. The local pointer is kept to
    // render from the same object later.
    AudioHardware::setShared(hardware);
    // With no playhead from the document, the tracks must measure time from the start of playback,
    // which is what this test is about.
    document_.keepsPlayhead = false;
    // A ramp: each sample tells its own time (a tenth of it).
    auto ramp = audioTrack(test::soundFile("ramp", "t/10", 3.0));
    // Added to the container after the ramp, so its start is handled once the ramp has spent 0.3 s
    // opening its stream. A count from its own notification would read close to 0.
    auto clicks = makeModelObject<test::ClickTrack>(container());
    clicks->setMediaEntry(entry(test::mediaFixture("h264-360p")));
    clicks->setTrackIndex(0);
    clicks->setClicks({1.0});
    clicks->setMovieStartTimeMovieEndTime(0.0, 2.0);
    container()->addObject(clicks);

    play(0.0);
    ASSERT_TRUE(ramp->player()->playerRunning());
    EXPECT_GE(clicks->playheadTime(), SlowToOpenHardware::openSeconds)
        << "the second track counts from the start of playback, not from when the first was ready";
    const double startedAt = ramp->player()->currentTime();
    EXPECT_GE(startedAt, SlowToOpenHardware::openSeconds) << "the first track skips the time it took to open";
    // The ramp's time was read first and the click track's is read now, so on one shared clock the
    // former cannot be larger.
    EXPECT_LE(startedAt, clicks->playheadTime());
    // What is heard first is the sound of that moment, not of the start of the file.
    const auto heard = hardware->render(64);
    // A ramp started at 0.3 s sounds as 0.03, the start of the file as 0. The tolerance of 1e-4
    // corresponds to 1 ms of the ramp.
    EXPECT_NEAR(heard.left[0], startedAt / 10, 1e-4);
    document_.stopPlay();
}

} // namespace
} // namespace vtl
