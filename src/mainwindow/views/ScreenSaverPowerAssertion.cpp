#include "mainwindow/views/ScreenSaverPowerAssertion.h"

#include "platform/foundation/Log.h"
#include "platform/ipc/ScreenSaverInhibitor.h"

namespace vtl {

ScreenSaverPowerAssertion::ScreenSaverPowerAssertion() = default;
ScreenSaverPowerAssertion::~ScreenSaverPowerAssertion() = default;

bool ScreenSaverPowerAssertion::create(const std::string& name) {
    // Made on first use: a window that never plays never talks to the bus.
    if (!inhibitor_) inhibitor_ = std::make_unique<ScreenSaverInhibitor>();
    std::string error;
    if (inhibitor_->inhibit("Vistrel", name, error)) return true;
    // Said once: without the service every start of playback would repeat it.
    if (!failureLogged_) logMessage("The display may sleep during playback: " + error);
    failureLogged_ = true;
    return false;
}

bool ScreenSaverPowerAssertion::release() {
    std::string error;
    return inhibitor_ && inhibitor_->release(error);
}

} // namespace vtl
