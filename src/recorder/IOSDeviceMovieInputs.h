#pragma once
// The two tracks of "iOSDevice.mov" as the iOS-device recorder feeds them, and the inputs that
// write them on the movie writer's own thread. Owned by the recorder.

#include "platform/capture/MobileDevice.h"
#include "platform/foundation/Result.h"

#include <memory>

namespace vtl {

class MovieWriterQueue;

// Where the samples go: the two tracks of "iOSDevice.mov".
class IOSDeviceMovieInputs {
public:
    virtual ~IOSDeviceMovieInputs() = default;
    // Before the movie starts: the picture track from the first sync sample (size, configuration).
    virtual Status prepareVideo(const MobileDeviceSample& firstSyncSample) = 0;
    virtual bool isReadyForMoreMediaData(MobileSampleKind kind) const = 0;
    // Hands the sample over with its time in the movie.
    virtual Status append(const MobileDeviceSample& sample, double timeSeconds) = 0;
    virtual void markFinished() = 0;
};

// The inputs on the movie writer's own thread: H.264 copied as delivered, sound as AAC.
std::unique_ptr<IOSDeviceMovieInputs> makeIOSDeviceMovieInputs(std::shared_ptr<MovieWriterQueue> writer);

} // namespace vtl
