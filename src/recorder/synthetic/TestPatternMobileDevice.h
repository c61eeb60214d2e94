#pragma once
// A stand-in iOS device for tests and the developer tools: the synthetic device fed with the
// test-pattern camera's moving bars, encoded as a device would hand them out (H.264 samples, a
// sync sample every second, the decoder configuration with each), at the camera's pace on its
// thread. It has no sound. Owned by whoever opened it, like any device.

#include "platform/capture/MobileDevice.h"

#include <memory>

namespace vtl {

struct TestPatternMobileDeviceSettings {
    int widthPixels = 360;
    int heightPixels = 640;
    int framesPerSecond = 30;
};

std::unique_ptr<MobileDevice> makeTestPatternMobileDevice(MobileDeviceDescription description,
                                                          TestPatternMobileDeviceSettings settings = {});

} // namespace vtl
