// The iOS-device recorder's timing on the synthetic device: the start at the first sync picture,
// resumes without a gap, silence where the picture runs ahead of the sound, size changes of the
// live picture, and previews switched off when samples pile up.

#include "platform/capture/MobileDevice.h"
#include "platform/capture/SyntheticMobileDevice.h"
#include "recorder/IOSDeviceMovieInputs.h"
#include "recorder/IOSLivePicture.h"
#include "recorder/IOSRecorderCoordinator.h"
#include "recorder/VTLiOSDeviceRecorder.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vtl {
namespace {

// One sample as it reached the movie. The time is the one the recorder worked out for the movie,
// not the device's timestamp.
struct Written {
    MobileSampleKind kind;
    double time;
    bool silent;
};

// Notes what the recorder writes. Clearing ready makes samples wait in the recorder, which is how
// the backlog test fills its queue.
struct FakeInputs final : IOSDeviceMovieInputs {
    Status prepareVideo(const MobileDeviceSample&) override {
        ++prepared;
        return {};
    }
    bool isReadyForMoreMediaData(MobileSampleKind) const override { return ready; }
    Status append(const MobileDeviceSample& sample, double time) override {
        // Silence is sound data made of zeros alone. The emptiness check is needed because all_of
        // is true for an empty range; sound() fills its buffers with 7, so zeros can only come
        // from the recorder.
        bool silent =
            sample.kind == MobileSampleKind::Audio && sample.data && !sample.data->empty() &&
            std::all_of(sample.data->begin(), sample.data->end(), [](std::uint8_t b) { return b == 0; });
        written.push_back({sample.kind, time, silent});
        return {};
    }
    void markFinished() override { finished = true; }
    int prepared = 0;
    bool ready = true;
    bool finished = false;
    std::vector<Written> written;
};

struct FakeLivePicture final : IOSLivePicture {
    // The count lives in the fixture, because the recorder owns this object and the tests have no
    // pointer to it.
    explicit FakeLivePicture(int* setupsOut)
        : setups(setupsOut) {}
    Status setup(const MobileDeviceSample&) override {
        ++*setups;
        return {};
    }
    void decode(const MobileDeviceSample&) override {}
    void finish() override {}
    int* setups;
};

struct FakeDeviceCoordinator final : IOSRecorderCoordinator {
    bool recorderStartedProducingData(Recorder&) override { return startAnswer; }
    void recorderDone(Recorder&) override { ++done; }
    // Grants a resume once and then refuses until a test asks again, so a recorder that spends the
    // grant too early and forgets it stays paused.
    bool unpause() override {
        if (!resumeWanted) return false;
        resumeWanted = false;
        return true;
    }
    void iOSRecordingResolutionChangeToSize(Size size) override { sizes.push_back(size); }
    void forwardIOSSurfaceID(std::uint32_t id) override { surfaceIDs.push_back(id); }
    void disableIOSAudioPreviewFromRecorder() override { ++audioPreviewsDisabled; }
    void disableIOSVideoPreviewFromRecorder() override { ++videoPreviewsDisabled; }
    bool startAnswer = true;
    bool resumeWanted = false;
    int done = 0;
    int audioPreviewsDisabled = 0;
    int videoPreviewsDisabled = 0;
    std::vector<Size> sizes;
    std::vector<std::uint32_t> surfaceIDs;
};

// Feeds samples by hand into a recorder made of fakes and reads back what was written. The tests
// look at the results straight after each delivery, so they rely on a sample being handled within
// the deliver call.
class IOSDeviceRecorderTest : public ::testing::Test {
protected:
    void make(bool previewVideo = false) {
        auto made =
            std::make_unique<SyntheticMobileDevice>(MobileDeviceDescription{"device-1", "Test Phone"});
        // The raw pointers are taken before ownership moves into the recorder; they are valid only
        // as long as the recorder lives.
        device = made.get();
        auto fakeInputs = std::make_unique<FakeInputs>();
        inputs = fakeInputs.get();
        auto recorderOrError = VTLiOSDeviceRecorder::create(std::move(made), std::move(fakeInputs),
                                                            std::make_unique<FakeLivePicture>(&setups),
                                                            coordinator, previewVideo, false);
        ASSERT_TRUE(recorderOrError) << recorderOrError.error();
        recorder = std::move(recorderOrError).value();
    }
    void picture(double time, bool sync, int width = 640, int height = 1136) {
        MobileDeviceSample s;
        s.kind = MobileSampleKind::Video;
        // A sync picture is one that depends on no others; this flag is what makes a picture a
        // possible start or resume point.
        s.dependsOnOthers = !sync;
        s.presentationTimeSeconds = time;
        s.durationSeconds = 1.0 / 30;
        s.data = std::make_shared<const std::vector<std::uint8_t>>(64, 1);
        s.widthPixels = width;
        s.heightPixels = height;
        device->deliver(s);
    }
    void sound(double time) {
        MobileDeviceSample s;
        s.kind = MobileSampleKind::Audio;
        s.presentationTimeSeconds = time;
        s.durationSeconds = 1024.0 / 44100;
        s.sampleRate = 44100;
        s.channelCount = 2;
        s.frameCount = 1024;
        // 1024 frames of 8 bytes, 4 for each of the two channels. The value 7 keeps real sound
        // distinguishable from inserted silence.
        s.data = std::make_shared<const std::vector<std::uint8_t>>(1024 * 8, 7);
        device->deliver(s);
    }
    // Gives movie times in the order of writing. Silent buffers are left out unless asked for, so
    // real and inserted sound are checked apart.
    std::vector<double> times(MobileSampleKind kind, bool silent = false) const {
        std::vector<double> out;
        for (const Written& w : inputs->written)
            if (w.kind == kind && w.silent == silent) out.push_back(w.time);
        return out;
    }

    // Declared before the recorder and so destroyed after it: the recorder keeps using the
    // coordinator, and the fake live picture points at setups.
    FakeDeviceCoordinator coordinator;
    SyntheticMobileDevice* device = nullptr;
    FakeInputs* inputs = nullptr;
    int setups = 0;
    std::unique_ptr<VTLiOSDeviceRecorder> recorder;
};

TEST_F(IOSDeviceRecorderTest, TheMovieStartsAtTheFirstSyncPictureTheCoordinatorAcceptsAtTimeZero) {
    make();
    picture(10.0, false); // depends on pictures before the start: dropped
    // Sound before the start is dropped too; it must not set the movie's time zero.
    sound(10.01);
    coordinator.startAnswer = false;
    picture(10.1, true); // the coordinator is not ready yet
    coordinator.startAnswer = true;
    // A refused start is not remembered: this picture depends on others and cannot begin the
    // movie, so the start waits for 10.3.
    picture(10.2, false);
    picture(10.3, true);
    picture(10.4, false);
    // Delivered after the picture of 10.4 but placed by its own timestamp: 10.35 less the start at
    // 10.3 is 0.05.
    sound(10.35);
    const std::vector<double> pictures = times(MobileSampleKind::Video);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_DOUBLE_EQ(pictures[0], 0.0);
    EXPECT_NEAR(pictures[1], 0.1, 1e-9);
    ASSERT_EQ(times(MobileSampleKind::Audio).size(), 1u);
    EXPECT_NEAR(times(MobileSampleKind::Audio)[0], 0.05, 1e-9);
    // The id 0 is told once in all, although the start was tried at 10.1 and again at 10.3.
    EXPECT_EQ(coordinator.surfaceIDs, std::vector<std::uint32_t>({0}));
    EXPECT_EQ(inputs->prepared, 2) << "each try shapes the picture track";
}

TEST_F(IOSDeviceRecorderTest, AResumeWaitsForASyncPictureAndLeavesNoGap) {
    make();
    picture(5.0, true);
    picture(5.5, false);
    recorder->setPaused(true);
    picture(6.0, false); // where the pause began
    picture(7.0, true);  // the user has not resumed yet
    // The single grant must survive the next picture: if it were used up at 8.0, the sync picture
    // at 9.0 would find no resume.
    coordinator.resumeWanted = true;
    picture(8.0, false); // no sync picture: still paused
    picture(9.0, true);  // resumes here
    picture(9.5, false);
    // The stretch from 6.0, where the pause began, to 9.0 is cut out. So 9.0 lands at 9.0 - 5.0 -
    // 3.0 = 1.0, where the picture of 6.0 would have been, and 9.5 at 1.5.
    EXPECT_EQ(times(MobileSampleKind::Video), std::vector<double>({0.0, 0.5, 1.0, 1.5}));
}

TEST_F(IOSDeviceRecorderTest, SilenceKeepsTheSoundUpWithAPictureTwentyBuffersAhead) {
    make();
    picture(1.0, true);
    sound(1.0);
    // About 23.2 ms, so 20 buffers are about 0.464 s. The pictures below run to about 0.567 s, far
    // enough to pass the limit once but not twice.
    const double buffer = 1024.0 / 44100;
    // The picture runs on without sound; at more than 20 buffers ahead, 20 buffers of silence.
    for (double t = 1.0; t < 1.0 + 21 * buffer + 0.05; t += 1.0 / 30)
        picture(t + 1.0 / 30, false);
    const std::vector<double> silence = times(MobileSampleKind::Audio, true);
    ASSERT_EQ(silence.size(), 20u);
    // The silence joins the real sound without a gap: that buffer fills 0 to 0.0232, so the first
    // silent one starts at 1 buffer and the last at 20.
    for (std::size_t i = 0; i < silence.size(); ++i)
        EXPECT_NEAR(silence[i], (static_cast<double>(i) + 1) * buffer, 1e-9);
    EXPECT_EQ(times(MobileSampleKind::Audio), std::vector<double>({0.0}));
}

TEST_F(IOSDeviceRecorderTest, ASizeChangeRestartsTheLivePictureAndIsNoted) {
    // The preview has to be on, otherwise there is no live picture to set up again.
    make(true);
    picture(1.0, true);
    picture(1.1, false);
    // One setup serves all pictures of the same size.
    EXPECT_EQ(setups, 1);
    picture(1.2, true, 1136, 640);
    EXPECT_EQ(setups, 2);
    // Only the change is reported; the size the recording began with is not.
    ASSERT_EQ(coordinator.sizes.size(), 1u);
    EXPECT_EQ(coordinator.sizes[0], (Size{1136, 640}));
    EXPECT_EQ(times(MobileSampleKind::Video).size(), 3u) << "the recording itself goes on";
}

TEST_F(IOSDeviceRecorderTest, MoreThan21WaitingSamplesSwitchThePreviewOffAndFinishingWritesThemAll) {
    make(true);
    picture(0.0, true);
    // Set after the first picture, which is therefore written directly; the ones that follow have
    // to wait.
    inputs->ready = false;
    for (int i = 1; i <= 21; ++i)
        picture(i / 30.0, false);
    // With 21 samples waiting the limit is reached but not passed, so the preview is still on.
    EXPECT_TRUE(recorder->forwardVideo());
    picture(22 / 30.0, false);
    picture(23 / 30.0, false);
    EXPECT_FALSE(recorder->forwardVideo());
    // Told once, although a further picture arrived after the queue had passed the limit.
    EXPECT_EQ(coordinator.videoPreviewsDisabled, 1);
    recorder->stopRecord();
    // The inputs still say they are not ready, so finishing has to write the waiting samples
    // regardless: 1 written at once, 21 and then 2 more make 24.
    recorder->finishPendingFrames();
    EXPECT_TRUE(inputs->finished);
    EXPECT_EQ(times(MobileSampleKind::Video).size(), 24u) << "nothing waiting is lost";
    recorder->finalizeRecord();
    EXPECT_EQ(coordinator.done, 1);
}

} // namespace
} // namespace vtl
