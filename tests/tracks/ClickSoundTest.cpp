// The sounds of recorded clicks on the null audio backend: which click is next, the one pending
// timer during playback, and the export entries.

#include "AudioTrackSupport.h"
#include "model/CompositionObjectsContainerTrack.h"
#include "objects/MouseVisualization.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/NullAudioHardware.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionMovieTrackObject.h"

#include <filesystem>

namespace vtl {
namespace {

using ClickSoundTrack = test::ClickTrack;

// Checks when a track sounds the clicks recorded with its movie, and what it hands to the export
// for them. Each test builds its clips with clickTrack(), which leaves the sounds off, turns them
// on where needed, and then asks the track directly or plays the document. Clicks are kept in
// media time while play() takes document time; with the clip at 2 s the two differ by 2.0, so
// play(2.0 + 0.45) starts at media 0.45. The audio hardware is shared state, set before each test
// and taken away after it.
class ClickSoundTest : public test::AudioTrackFixture {
protected:
    ClickSoundTest() {
        AudioHardware::setShared(std::make_shared<NullAudioHardware>());
        // The playhead runs on the tracks' own clock.
        document_.keepsPlayhead = false;
    }
    ~ClickSoundTest() override { AudioHardware::setShared(nullptr); }

    // Clicks at media 0.1 (before the trim), 0.5 twice, 1.2, 2.0 and 5.5 (after the trim); trim
    // window [0.3, 5.0], the clip at 2 s.
    std::shared_ptr<ClickSoundTrack> clickTrack() {
        auto track = makeModelObject<ClickSoundTrack>(container());
        track->setMediaEntry(entry(test::mediaFixture("h264-360p")));
        track->setTrackIndex(0);
        track->setClicks({0.1, 0.5, 0.5, 1.2, 2.0, 5.5});
        track->setStartTime(vtl::test::timeMoveKey(), 2.0);
        track->setMovieStartTimeMovieEndTime(0.3, 5.0);
        track->setAudiblizesMouseClicks(false);
        container()->addObject(track);
        return track;
    }
};

TEST_F(ClickSoundTest, TheNextClickLiesInsideTheTrimWindow) {
    auto track = clickTrack();
    struct Case {
        double time;
        std::optional<double> next;
    };
    // The bound is inclusive: asked at 0.5, the track answers 0.5. From 0.0 the click at 0.1 is
    // passed over because the trim starts at 0.3, and from 2.1 only 5.5 is left, beyond the trim
    // end of 5.0. The sounds are off here, which makes no difference to this query.
    const Case cases[] = {{0.0, 0.5}, {0.5, 0.5}, {0.6, 1.2}, {2.1, std::nullopt}, {5.2, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const auto next = track->firstMouseClickToAudiblizeAfterTime(c.time);
        EXPECT_EQ(next ? std::optional<double>(next->time) : std::nullopt, c.next);
    }
}

TEST_F(ClickSoundTest, ExportGetsOneEntryPerVisibleClickOrNoneWhileOff) {
    auto track = clickTrack();
    EXPECT_FALSE(track->mouseClickAudiblizationDictionariesForExport()) << "nil, not an empty list";
    track->setAudiblizesMouseClicks(true);
    const auto entries = track->mouseClickAudiblizationDictionariesForExport();
    ASSERT_TRUE(entries);
    std::vector<double> times;
    for (const PlistDictionary& entry : *entries) {
        times.push_back(*entry.find("time")->numberValue());
        EXPECT_EQ(*entry.find("path")->stringValue(), CompositionTrackObject::mouseClickSoundPath());
        EXPECT_GT(*entry.find("duration")->numberValue(), 0.02);
        EXPECT_LT(*entry.find("duration")->numberValue(), 0.2);
    }
    // Entry times are document times, clip start plus media time: 2.0 + 0.5 for both clicks that
    // share a time, then 2.0 + 1.2 and 2.0 + 2.0. The trim start is not subtracted.
    EXPECT_EQ(times, (std::vector<double>{2.5, 2.5, 3.2, 4.0}));
    EXPECT_TRUE(std::filesystem::exists(CompositionTrackObject::mouseClickSoundPath()));

    // Both clicks lie outside the trim window of 0.3 to 5.0. With the sounds on, that gives a list
    // with no entries, which a caller can tell from the missing list of a track that is off.
    track->setClicks({0.1, 6.0});
    const auto none = track->mouseClickAudiblizationDictionariesForExport();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST_F(ClickSoundTest, OneTimerAtATimeWalksTheClicksDuringPlayback) {
    auto track = clickTrack();
    track->setAudiblizesMouseClicks(true);
    // Starting in the middle: the first click at or after the playhead, not earlier ones.
    play(2.0 + 0.45);
    ASSERT_TRUE(track->hasMouseClickTimer());
    EXPECT_EQ(track->nextMouseClickToAudiblize()->time, 0.5);
    // Both clicks at 0.5 play (the second at once), then 1.2 is next.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return track->nextMouseClickToAudiblize() && track->nextMouseClickToAudiblize()->time == 1.2; },
        2));
    EXPECT_TRUE(track->hasMouseClickTimer());
    document_.stopPlay();
    EXPECT_FALSE(track->hasMouseClickTimer());

    play(2.0 + 1.5);
    EXPECT_EQ(track->nextMouseClickToAudiblize()->time, 2.0);
    // A jump of the playhead reschedules.
    track->setCurrentMovieTime(0.2);
    // The jump is given in media time and goes back to 0.2, so the pending click changes from 2.0
    // to 0.5.
    EXPECT_EQ(track->nextMouseClickToAudiblize()->time, 0.5);
    document_.stopPlay();

    play(2.0 + 2.5);
    EXPECT_FALSE(track->hasMouseClickTimer()) << "the click after the trim is never played";
    document_.stopPlay();
}

TEST_F(ClickSoundTest, NoTimerWhileOffOrOnADisabledTrack) {
    auto off = clickTrack();
    auto disabled = clickTrack();
    // With its sounds on, this clip can lose its timer only through the disabled track. Playback
    // starts at media 0, so clicks lie ahead for both clips.
    disabled->setAudiblizesMouseClicks(true);
    container()->setTrackDisabled(disabled->containerTrack()->trackNumber(), true);
    play(2.0);
    EXPECT_FALSE(off->hasMouseClickTimer());
    EXPECT_FALSE(disabled->hasMouseClickTimer());
    document_.stopPlay();
}

TEST_F(ClickSoundTest, ClicksFollowPlaybackAfterTheMouseStyleIsTakenAway) {
    auto track = clickTrack();
    track->setAudiblizesMouseClicks(true);
    track->setMouseVisualization(makeModelObject<MouseVisualization>());
    track->setMouseVisualization(nullptr);
    play(2.0);
    EXPECT_TRUE(track->hasMouseClickTimer());
    document_.stopPlay();
}

} // namespace
} // namespace vtl
