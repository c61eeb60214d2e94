#pragma once
// The countdown before a recording as the application controller drives it: made for a screen,
// shown, run, and hidden; it reports once, `finished(true)` to record or `finished(false)` when
// cancelled, and `prepare()` one second before the end. Owned by the controller for one recording.

#include "platform/foundation/Geometry.h"

#include <functional>
#include <memory>
#include <string>

namespace vtl {

class CountdownPresenter {
public:
    virtual ~CountdownPresenter() = default;
    virtual void setTarget(std::function<void(bool record)> finished, std::function<void()> prepare) = 0;
    virtual void showAndRun() = 0;
    virtual void hide() = 0;
};

// Makes the countdown over the screen's frame; seconds 0 means 5.
using CountdownFactory = std::function<std::unique_ptr<CountdownPresenter>(
    const Rect& screenFrame, int screenIndex, unsigned seconds, const std::string& stopKeyText)>;

} // namespace vtl
