#pragma once
// Keeps the display awake while a composition plays, through the desktop's screen-saver service.
// Owned by the composition window.

#include "mainwindow/PlaybackPowerAssertion.h"

#include <memory>

namespace vtl {

class ScreenSaverInhibitor;

class ScreenSaverPowerAssertion : public PlaybackPowerAssertion {
public:
    ScreenSaverPowerAssertion();
    ~ScreenSaverPowerAssertion() override;
    bool create(const std::string& name) override;
    bool release() override;

private:
    std::unique_ptr<ScreenSaverInhibitor> inhibitor_;
    bool failureLogged_ = false;
};

} // namespace vtl
