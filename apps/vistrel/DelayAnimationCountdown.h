#pragma once
// The countdown window before a recording, for the application controller. Owned by the
// controller for one recording; main thread.

#include "app/CountdownPresenter.h"

#include <memory>

namespace vtl {

class DelayAnimation;
class FirstExposeMark;

class DelayAnimationCountdown : public CountdownPresenter {
public:
    // Over the screen at `screenIndex` (primary first, as the controller counts them).
    DelayAnimationCountdown(int screenIndex, unsigned seconds, const std::string& stopKeyText);
    ~DelayAnimationCountdown() override;

    void setTarget(std::function<void(bool record)> finished, std::function<void()> prepare) override;
    void showAndRun() override;
    void hide() override;

    static CountdownFactory factory();

private:
    std::unique_ptr<DelayAnimation> animation_;
    std::unique_ptr<FirstExposeMark> shownMark_;
};

} // namespace vtl
