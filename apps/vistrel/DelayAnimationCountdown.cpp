#include "DelayAnimationCountdown.h"

#include "recordui/views/DelayAnimation.h"

#include <QGuiApplication>
#include <QScreen>

namespace vtl {

namespace {
// Primary first, like the screen list the controller reads.
QScreen* screenAt(int index) {
    QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) {
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    return index >= 0 && index < screens.size() ? screens[index] : primary;
}
} // namespace

DelayAnimationCountdown::DelayAnimationCountdown(int screenIndex, unsigned seconds,
                                                 const std::string& stopKeyText) {
    QScreen* screen = screenAt(screenIndex);
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1280, 720);
    animation_ = std::make_unique<DelayAnimation>(
        Rect{double(area.x()), double(area.y()), double(area.width()), double(area.height())}, seconds,
        stopKeyText, stopKeyText, screen);
}

DelayAnimationCountdown::~DelayAnimationCountdown() = default;

void DelayAnimationCountdown::setTarget(std::function<void(bool record)> finished,
                                        std::function<void()> prepare) {
    animation_->setTarget(std::move(finished), std::move(prepare));
}

void DelayAnimationCountdown::showAndRun() {
    animation_->showAll();
    animation_->runDelayAnimation();
}

void DelayAnimationCountdown::hide() {
    animation_->hideAll();
}

CountdownFactory DelayAnimationCountdown::factory() {
    return [](const Rect&, int screenIndex, unsigned seconds, const std::string& stopKeyText) {
        return std::make_unique<DelayAnimationCountdown>(screenIndex, seconds, stopKeyText);
    };
}

} // namespace vtl
