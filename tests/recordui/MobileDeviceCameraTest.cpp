// A device's screen as a camera, fed by hand through the synthetic device: nothing before the
// first sync picture, pictures at the device's size, a new size starts a new stream, and no
// picture reaches the callback after stop().
#include "recordui/MobileDeviceCamera.h"

#include "platform/capture/MobileDevice.h"
#include "platform/capture/SyntheticMobileDevice.h"
#include "platform/media/H264SampleEncoder.h"
#include "support/MobileDeviceSamples.h"
#include "support/PollUntil.h"

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace vtl {
namespace {

struct SeenFrames {
    std::mutex mutex;
    std::vector<std::pair<int, int>> sizes;
    void add(const CameraFrame& frame) {
        std::lock_guard lock(mutex);
        sizes.emplace_back(frame.widthPixels, frame.heightPixels);
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return sizes.size();
    }
    std::pair<int, int> last() {
        std::lock_guard lock(mutex);
        return sizes.back();
    }
};

TEST(MobileDeviceCamera, PicturesFromTheFirstSyncSampleAtTheDevicesSizeAndNoneAfterStop) {
    auto owned = std::make_unique<SyntheticMobileDevice>(MobileDeviceDescription{"phone-1", "Test Phone"});
    SyntheticMobileDevice* device = owned.get();
    std::unique_ptr<Camera> camera = makeMobileDeviceCamera(std::move(owned));
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->description().localizedName, "Test Phone");
    EXPECT_EQ(camera->widthPixels(), 0);
    SeenFrames seen;
    ASSERT_TRUE(camera->start([&](const CameraFrame& frame) { seen.add(frame); }));

    auto portrait = H264SampleEncoder::create(48, 80, 30, 3);
    auto landscape = H264SampleEncoder::create(80, 48, 30, 3);
    ASSERT_TRUE(portrait && landscape);
    const MobileDeviceSample first = test::encodedPictureSample(**portrait);
    ASSERT_FALSE(first.dependsOnOthers);
    const MobileDeviceSample second = test::encodedPictureSample(**portrait);
    ASSERT_TRUE(second.dependsOnOthers);
    ASSERT_TRUE(device->deliver(second)); // joined mid-run: nothing to show
    ASSERT_TRUE(device->deliver(first));
    ASSERT_TRUE(device->deliver(second));
    ASSERT_TRUE(test::pollUntil([&] { return seen.count() >= 2; }));
    EXPECT_EQ(seen.last(), std::make_pair(48, 80));
    EXPECT_EQ(camera->widthPixels(), 48);

    // Turned: a new stream from its sync sample on.
    const MobileDeviceSample turned = test::encodedPictureSample(**landscape);
    ASSERT_FALSE(turned.dependsOnOthers);
    ASSERT_TRUE(device->deliver(turned));
    ASSERT_TRUE(test::pollUntil([&] { return seen.count() >= 3; }));
    EXPECT_EQ(seen.last(), std::make_pair(80, 48));
    EXPECT_EQ(camera->heightPixels(), 48);

    camera->stop();
    const std::size_t before = seen.count();
    EXPECT_FALSE(device->deliver(turned)) << "the device stopped with the camera";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(seen.count(), before);
    EXPECT_EQ(seen.count(), 3u);
}

} // namespace
} // namespace vtl
