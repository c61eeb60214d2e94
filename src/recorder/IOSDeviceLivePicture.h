#pragma once
// The iOS device's live picture for the main application: the device's H.264 samples decoded, on
// a queue of its own, into a shared surface whose id goes out through the coordinator once the
// surface holds its first picture. One surface per picture size: a new size (a new setup) makes a
// new surface and id, and the old one goes. The device's threads only queue work here; when
// decoding falls behind, samples are dropped up to the next sync sample. Owned by the iOS-device
// recorder, which calls it under its own lock.

#include "recorder/VTLiOSDeviceRecorder.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace vtl {

class DispatchQueue;

class IOSDeviceLivePicture final : public IOSLivePicture {
public:
    // Samples waiting for the decoder before the rest of a run is dropped.
    static constexpr std::size_t waitingSampleLimit = 6;

    // `makeSurfaceID` answers a fresh id for each new surface (tests pick their own); empty: a
    // random one that no surface of this user has.
    explicit IOSDeviceLivePicture(IOSRecorderCoordinator& coordinator,
                                  std::function<std::uint32_t()> makeSurfaceID = nullptr);
    ~IOSDeviceLivePicture() override;

    // A new picture from this sample on (decoded too; samples before the next sync sample show
    // nothing). Fails when the sample's size or decoder configuration is unusable.
    Status setup(const MobileDeviceSample& sample) override;
    void decode(const MobileDeviceSample& sample) override;
    // Lets the surface go; samples until the next setup are ignored.
    void finish() override;

    struct Session;

private:
    void queueDecode(const MobileDeviceSample& sample);

    IOSRecorderCoordinator& coordinator_;
    std::function<std::uint32_t()> makeSurfaceID_;
    std::shared_ptr<DispatchQueue> queue_;
    // The session the device's samples go to; the queue's tasks hold it as long as they need it.
    std::shared_ptr<Session> session_;
    std::shared_ptr<std::atomic<std::size_t>> waiting_;
    bool droppingUntilSync_ = false;
};

std::unique_ptr<IOSLivePicture> makeIOSLivePicture(IOSRecorderCoordinator& coordinator);

} // namespace vtl
