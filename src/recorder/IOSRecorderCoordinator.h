#pragma once
// The recording coordinator as the iOS-device recorder and its live picture see it: resumes,
// resolution changes, live picture ids and previews switched off. Implemented by the coordinator.

#include "platform/foundation/Geometry.h"
#include "recorder/RecorderDelegate.h"

#include <cstdint>

namespace vtl {

// The coordinator's side of the iOS-device recorder. Every call may come from a device thread.
class IOSRecorderCoordinator : public RecorderDelegate {
public:
    // Completes a resume that waited for the device; false when none was waiting.
    virtual bool unpause() = 0;
    virtual void iOSRecordingResolutionChangeToSize(Size sizePixels) = 0;
    virtual void forwardIOSSurfaceID(std::uint32_t surfaceID) = 0;
    virtual void disableIOSAudioPreviewFromRecorder() = 0;
    virtual void disableIOSVideoPreviewFromRecorder() = 0;
};

} // namespace vtl
