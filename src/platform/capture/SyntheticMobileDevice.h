#pragma once
// The mobile device that stands in for a connected iOS device: it hands out exactly the samples its
// owner delivers, on the owner's thread. Owned by whoever made it (the iOS-device recorder).

#include "platform/capture/MobileDevice.h"
#include "platform/foundation/Result.h"

#include <memory>

namespace vtl {

// The synthetic device: hands out exactly what its owner delivers, on the owner's thread.
class SyntheticMobileDevice final : public MobileDevice {
public:
    explicit SyntheticMobileDevice(MobileDeviceDescription description);
    ~SyntheticMobileDevice() override;

    const MobileDeviceDescription& description() const override { return description_; }
    Status start(MobileDeviceCallback callback) override;
    void stop() override;
    // Hands the sample to the callback while started; false when not started.
    bool deliver(const MobileDeviceSample& sample);

private:
    struct Shared;
    MobileDeviceDescription description_;
    std::shared_ptr<Shared> shared_;
};

} // namespace vtl
