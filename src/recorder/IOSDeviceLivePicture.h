#pragma once
// The iOS device's live picture for the main application: the device's H.264 samples decoded off
// the device's threads into a shared surface whose id goes out through the coordinator once the
// surface holds its first picture. One surface per picture size: a new size (a new setup) makes a
// new surface and id, and the old one goes. Owned by the iOS-device recorder, which calls it under
// its own lock: nothing here waits for decoding.

#include "platform/media/H264LiveDecoder.h"
#include "recorder/IOSLivePicture.h"
#include "recorder/IOSRecorderCoordinator.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vtl {

class IOSDeviceLivePicture final : public IOSLivePicture {
public:
    // `makeSurfaceID` answers a fresh id for each new surface; empty: a random one that no surface
    // of this user has.
    explicit IOSDeviceLivePicture(IOSRecorderCoordinator& coordinator,
                                  std::function<std::uint32_t()> makeSurfaceID = nullptr);
    ~IOSDeviceLivePicture() override;

    // A new picture from this sample on (decoded too; samples before the next sync sample show
    // nothing). Fails when the sample's size or decoder configuration is unusable.
    Status setup(const MobileDeviceSample& sample) override;
    void decode(const MobileDeviceSample& sample) override;
    // Lets the surface go; samples until the next setup are ignored.
    void finish() override;

private:
    IOSRecorderCoordinator& coordinator_;
    std::function<std::uint32_t()> makeSurfaceID_;
    // Destroyed first: it waits for its queue, whose handlers tell the coordinator.
    H264LiveDecoder decoder_;
};

std::unique_ptr<IOSLivePicture> makeIOSLivePicture(IOSRecorderCoordinator& coordinator);

} // namespace vtl
