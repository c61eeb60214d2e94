/*
 * Passes samples straight from deliver() to the callback given to start(), with no thread or queue
 * in between. One mutex covers starting, stopping and delivering, so once stop() returns the
 * callback is neither running nor called again.
 */
#include "platform/capture/SyntheticMobileDevice.h"

#include <mutex>
#include <utility>

namespace vtl {

struct SyntheticMobileDevice::Shared {
    std::mutex mutex;
    MobileDeviceCallback callback;
};

SyntheticMobileDevice::SyntheticMobileDevice(MobileDeviceDescription description)
    : description_(std::move(description))
    , shared_(std::make_shared<Shared>()) {}

SyntheticMobileDevice::~SyntheticMobileDevice() {
    stop();
}

Status SyntheticMobileDevice::start(MobileDeviceCallback callback) {
    std::lock_guard lock(shared_->mutex);
    if (shared_->callback) return fail("The device is delivering already.");
    shared_->callback = std::move(callback);
    return {};
}

void SyntheticMobileDevice::stop() {
    std::lock_guard lock(shared_->mutex);
    shared_->callback = nullptr;
}

bool SyntheticMobileDevice::deliver(const MobileDeviceSample& sample) {
    // Held while delivering, so stop() waits for a delivery under way.
    std::lock_guard lock(shared_->mutex);
    if (!shared_->callback) return false;
    // The callback must not call start(), stop() or deliver() on this device: the mutex is held
    // and is not recursive.
    shared_->callback(sample);
    return true;
}

} // namespace vtl
