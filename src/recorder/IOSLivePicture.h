#pragma once
// The live picture of an iOS device for the main application, as the recorder feeds it samples.
// Owned by the recorder.

#include "platform/capture/MobileDevice.h"
#include "platform/foundation/Result.h"

namespace vtl {

// The live picture for the main application: decodes samples into shared pictures whose ids go
// out through forwardIOSSurfaceID.
class IOSLivePicture {
public:
    virtual ~IOSLivePicture() = default;
    // A new picture (size and decoder configuration) from this sync sample on, the sample included.
    virtual Status setup(const MobileDeviceSample& syncSample) = 0;
    virtual void decode(const MobileDeviceSample& sample) = 0;
    virtual void finish() = 0;
};

} // namespace vtl
