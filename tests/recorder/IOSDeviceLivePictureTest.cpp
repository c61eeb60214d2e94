// The iOS device's live picture: the test device's H.264 pictures, decoded through the recorder
// into a shared surface that another program opens by the id the coordinator was told; a new
// picture size makes a new surface and lets the old one go; unusable samples refuse the setup.

#include "recorder/IOSDeviceLivePicture.h"

#include "platform/capture/SharedSurface.h"
#include "platform/media/H264SampleEncoder.h"
#include "recorder/IOSDeviceMovieInputs.h"
#include "recorder/IOSRecorderCoordinator.h"
#include "recorder/VTLiOSDeviceRecorder.h"
#include "recorder/synthetic/TestPatternMobileDevice.h"
#include "support/MobileDeviceSamples.h"
#include "support/PollUntil.h"

#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <tuple>

namespace vtl {
namespace {

// Told from the live picture's queue.
struct LivePictureCoordinator final : IOSRecorderCoordinator {
    // Answering true lets the recording start with the first picture it is offered, so the test
    // has no retry to arrange.
    bool recorderStartedProducingData(Recorder&) override { return true; }
    void recorderDone(Recorder&) override {}
    bool unpause() override { return false; }
    void iOSRecordingResolutionChangeToSize(Size) override {}
    // The id arrives on another thread than the one the test polls from, hence the lock around the
    // list.
    void forwardIOSSurfaceID(std::uint32_t id) override {
        std::lock_guard lock(mutex);
        ids.push_back(id);
    }
    void disableIOSAudioPreviewFromRecorder() override {}
    void disableIOSVideoPreviewFromRecorder() override {}
    // Returns a copy made under the lock: a later id may reallocate the vector while the test
    // still reads its own list.
    std::vector<std::uint32_t> told() {
        std::lock_guard lock(mutex);
        return ids;
    }
    std::mutex mutex;
    std::vector<std::uint32_t> ids;
};

// Takes every sample at once and is always ready, so nothing waits in the recorder. A backlog
// would make the recorder switch off the very preview the first test watches.
struct DiscardingInputs final : IOSDeviceMovieInputs {
    Status prepareVideo(const MobileDeviceSample&) override { return {}; }
    bool isReadyForMoreMediaData(MobileSampleKind) const override { return true; }
    Status append(const MobileDeviceSample&, double) override { return {}; }
    void markFinished() override {}
};

// Whether the pixel is one of the test pattern's bar colours (every component full or none).
bool isBarColour(const Bitmap::Pixel& p) {
    // Lossy coding shifts pure colours a little, so 40 levels at either end are tolerated: (250,
    // 12, 0) passes, (250, 128, 0) lies between two bars and does not.
    for (int c : {int(p.r), int(p.g), int(p.b)})
        if (c > 40 && c < 215) return false;
    return true;
}

TEST(IOSDeviceLivePicture, TheDevicesPictureReachesASurfaceThatOpensByTheIdTold) {
    LivePictureCoordinator coordinator;
    auto recorder = VTLiOSDeviceRecorder::create(
        makeTestPatternMobileDevice({"test-device", "Test Phone"}, {72, 128, 30}),
        std::make_unique<DiscardingInputs>(), makeIOSLivePicture(coordinator), coordinator, true, false);
    ASSERT_TRUE(recorder) << recorder.error();
    // Two ids are needed because the first is the 0 that clears the picture; only the second can
    // be opened.
    ASSERT_TRUE(test::pollUntil([&] { return coordinator.told().size() >= 2; }))
        << "the recording's start clears the picture, then the surface's id follows";
    const std::vector<std::uint32_t> ids = coordinator.told();
    EXPECT_EQ(ids[0], 0u);
    const std::uint32_t id = ids[1];
    ASSERT_NE(id, 0u);

    auto surface = SharedSurface::open(id);
    ASSERT_TRUE(surface) << surface.error();
    EXPECT_EQ(surface.value()->layout().widthPixels, 72);
    EXPECT_EQ(surface.value()->layout().heightPixels, 128);
    auto frame = surface.value()->readFrame();
    ASSERT_TRUE(frame) << frame.error();
    // The bars, below the frame counter at the top: pure colours, several of them.
    int barPixels = 0, tried = 0;
    std::set<std::tuple<bool, bool, bool>> colours;
    // Samples x = 2, 11, 20 and so on to 65, eight places in one row, so at least six must show a
    // pure colour.
    for (int x = 2; x < 72; x += 9, ++tried) {
        const Bitmap::Pixel p = (*frame)->pixelAt(x, 100);
        if (!isBarColour(p)) continue;
        ++barPixels;
        // Each component is reduced to on or off before counting, so two slightly different
        // decodings of one colour, such as (250, 12, 3) and (244, 0, 9), count once.
        colours.insert({p.r > 127, p.g > 127, p.b > 127});
    }
    EXPECT_GE(barPixels, tried - 2) << "only the bars' edges may blur";
    EXPECT_GE(colours.size(), 4u);
    // It moves on with the device.
    const std::uint64_t sequence = surface.value()->sequence();
    // Five or more further steps are asked for, which one late picture could not provide.
    EXPECT_TRUE(test::pollUntil([&] { return surface.value()->sequence() > sequence + 4; }));

    // The test still holds its own open surface here, so the check below shows that the id stops
    // resolving even while another user has the surface open.
    recorder.value().reset();
    EXPECT_FALSE(SharedSurface::open(id)) << "the surface goes with the recording";
}

// Drives the live picture directly, without a recorder, so each setup call and its result can be
// seen alone.
TEST(IOSDeviceLivePicture, ANewSizeMakesANewSurfaceAndUnusableSamplesRefuseTheSetup) {
    LivePictureCoordinator coordinator;
    IOSDeviceLivePicture live(coordinator);
    auto portrait = H264SampleEncoder::create(48, 64, 30, 30);
    auto landscape = H264SampleEncoder::create(64, 48, 30, 30);
    ASSERT_TRUE(portrait && landscape);

    ASSERT_TRUE(live.setup(test::encodedPictureSample(**portrait)));
    // A successful setup does not mean the id has been told yet: it comes from the live picture's
    // queue, so the test waits for it.
    ASSERT_TRUE(test::pollUntil([&] { return coordinator.told().size() == 1; }));
    const std::uint32_t first = coordinator.told()[0];
    // No finish comes between the two setups; the second one has to replace the first picture's
    // surface by itself.
    ASSERT_TRUE(live.setup(test::encodedPictureSample(**landscape)));
    ASSERT_TRUE(test::pollUntil([&] { return coordinator.told().size() == 2; }));
    const std::uint32_t second = coordinator.told()[1];
    EXPECT_NE(first, second);
    auto surface = SharedSurface::open(second);
    ASSERT_TRUE(surface) << surface.error();
    EXPECT_EQ(surface.value()->layout().widthPixels, 64);
    EXPECT_EQ(surface.value()->layout().heightPixels, 48);
    // Polled, since the old surface need not be gone at the moment the new id is told.
    EXPECT_TRUE(test::pollUntil([&] { return !SharedSurface::open(first); }))
        << "the old size's surface goes";

    // Each unusable sample starts as a good one and has a single field spoilt, so a refusal can
    // only come from that field.
    MobileDeviceSample noConfiguration = test::encodedPictureSample(**portrait);
    noConfiguration.codecConfiguration.reset();
    MobileDeviceSample badConfiguration = test::encodedPictureSample(**portrait);
    // Seven zero bytes: a configuration that is present but cannot be used, unlike the missing one
    // above.
    badConfiguration.codecConfiguration = std::make_shared<const std::vector<std::uint8_t>>(7, 0);
    MobileDeviceSample noSize = test::encodedPictureSample(**portrait);
    noSize.widthPixels = 0;
    MobileDeviceSample sound = test::encodedPictureSample(**portrait);
    sound.kind = MobileSampleKind::Audio;
    for (const MobileDeviceSample& bad : {noConfiguration, badConfiguration, noSize, sound})
        EXPECT_FALSE(live.setup(bad));
    // A failed setup leaves no picture behind: later samples tell nothing.
    live.decode(test::encodedPictureSample(**portrait));
    live.finish();
    // The landscape surface was still live when the refused setups began; after them and finish,
    // its id must no longer open.
    EXPECT_TRUE(test::pollUntil([&] { return !SharedSurface::open(second); }));
    EXPECT_EQ(coordinator.told().size(), 2u);
}

} // namespace
} // namespace vtl
