#include "audio/AudioTrackPlayer.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "platform/audio/NullAudioHardware.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/DispatchTimer.h"
#include "platform/foundation/MonotonicClock.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/AudioTrackSupport.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

// Playing from 0 through the window controller: a sound that starts at 2 s starts its player as
// the playhead reaches 2 s, at the media time the playhead gives. The playhead is moved as the
// preview's clock moves it: start time plus the time passed.
TEST(PlaybackSoundTest, ASoundAtTwoSecondsStartsWithinAFrameOfIt) {
    AudioHardware::setShared(std::make_shared<NullAudioHardware>());
    CompositionAudioTrackObject::registerClasses();
    {
        CompositionDocument document;
        SharedMediaManager media(std::filesystem::path(test::scratchFolder()) / "window-sound-media");
        auto track = makeModelObject<CompositionAudioTrackObject>(document.objectsContainer().get());
        track->setMediaEntry(media.entryForResourceWithFileSystemPath(
            test::soundFile("window-tone", "0.5*sin(2*PI*440*t)", 3.0), &document,
            SharedMediaManager::ResourceCopy::None));
        track->setTrackIndex(0);
        document.objectsContainer()->addObject(track);
        track->setStartTime(vtl::test::timeMoveKey(), 2.0);
        ASSERT_TRUE(track->player());

        constexpr double frame = 1.0 / 60;
        CompositionMainWindowController controller;
        controller.setDocument(&document);
        document.setWindow(&controller);
        controller.startPlay();
        ASSERT_TRUE(controller.isPlaying());
        const double started = monotonicSeconds();
        EXPECT_FALSE(track->player()->playerRunning());
        // Not late: a timer for two seconds and a frame, set after the play began, comes due after
        // the sound's own timer for 2 s, and the main queue runs the two in that order however late
        // a busy machine runs them; when it fires, the sound plays.
        struct Due {
            bool fired = false;
            bool soundRunning = false;
        };
        auto due = std::make_shared<Due>();
        const auto dueTimer = DispatchTimer::scheduleOnce(2.0 + frame, [due, player = track->player()] {
            due->fired = true;
            due->soundRunning = player->playerRunning();
        });
        // Not early: the player starts somewhere between the last tick that found it stopped and the
        // first that found it running; how far apart those are depends on the machine's load.
        double stoppedAtPlayhead = 0;
        double startedAtPlayhead = -1;
        double mediaTimeAtStart = -1;
        runMainLoopUntil(
            [&] {
                if (startedAtPlayhead < 0) {
                    controller.setCurrentTimeFromPlayback(monotonicSeconds() - started);
                    if (track->player()->playerRunning()) {
                        startedAtPlayhead = controller.currentTime();
                        mediaTimeAtStart = track->player()->currentTime();
                    } else {
                        stoppedAtPlayhead = controller.currentTime();
                    }
                }
                return startedAtPlayhead >= 0 && due->fired;
            },
            30.0);
        dueTimer->cancel();
        ASSERT_GE(startedAtPlayhead, 0) << "the sound never started";
        ASSERT_TRUE(due->fired);
        EXPECT_TRUE(due->soundRunning) << "the sound started later than a frame after 2 s";
        EXPECT_GE(startedAtPlayhead, 2.0 - frame);
        // The media time matches the playhead at the start to within a frame.
        EXPECT_GE(mediaTimeAtStart, stoppedAtPlayhead - 2.0 - frame);
        EXPECT_LE(mediaTimeAtStart, startedAtPlayhead - 2.0 + frame);
        controller.stopPlay();
        EXPECT_FALSE(track->player()->playerRunning());
        track->cancelTrackExtraction();
        runMainLoopUntil([] { return !CompositionTrackObject::currentlyExtractingTrack(); }, 10);
        controller.setDocument(nullptr);
        document.setWindow(nullptr);
    }
    AudioHardware::setShared(nullptr);
}

} // namespace
} // namespace vtl
