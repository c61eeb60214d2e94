#pragma once
// A connected iOS device's screen as a camera, so the camera preview shows it: the device's H.264
// samples decoded off its threads into B, G, R, A pictures, a new stream at each new picture size
// or decoder configuration. The picture's size is known from the first sample on (0 before).
// Owned by whoever opened it; like every camera, the frame callback is never called after stop()
// returned.

#include "platform/capture/Camera.h"
#include "platform/capture/MobileDevice.h"

#include <memory>

namespace vtl {

std::unique_ptr<Camera> makeMobileDeviceCamera(std::unique_ptr<MobileDevice> device);

} // namespace vtl
