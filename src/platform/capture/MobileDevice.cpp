/*
 * Reports no devices and refuses each open with an error naming the requested ID, so callers need
 * a failure path.
 */
#include "platform/capture/MobileDevice.h"

namespace vtl {

std::vector<MobileDeviceDescription> listMobileDevices() {
    return {};
}

Result<std::unique_ptr<MobileDevice>> openMobileDevice(const std::string& uniqueID) {
    return fail("The iOS device " + uniqueID +
                " cannot be reached: this system has no connection to iOS devices.");
}

} // namespace vtl
