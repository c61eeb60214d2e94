/*
 * Puts the countdown animation on a chosen screen and notes in the stall log when it first
 * appears. The constructor turns the screen index into a geometry and builds the animation, which
 * then does the counting and gets the callbacks through setTarget. showAndRun shows the window,
 * attaches the one-time mark to its native handle and starts the animation.
 */
#include "DelayAnimationCountdown.h"

#include "platform/mainloop/StallLog.h"
#include "recordui/views/DelayAnimation.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace vtl {

// Marks in the stall log when the countdown first reaches the screen: once its first expose has
// been painted and flushed, which happens while that event is handled.
class FirstExposeMark : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose) {
            // Removed at the first expose, so later ones leave no second mark.
            watched->removeEventFilter(this);
            // A zero timer fires only after control is back in the event loop, when this expose
            // has been handled. With this object as its context, it is dropped if the mark is
            // destroyed first.
            QTimer::singleShot(0, this, [] { markStallLog("countdown shown"); });
        }
        // The event is only observed; returning true would keep it from the window, which would
        // then not paint.
        return false;
    }
};

namespace {
// Primary first, like the screen list the controller reads.
QScreen* screenAt(int index) {
    QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) {
        // With screens A and B and B as primary, the list becomes B, A: index 0 is B and index 1
        // is A.
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    // An index out of range falls back to the primary screen, which is null when there is none.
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

// Defined here because the header only declares the two member types, and unique_ptr needs them
// complete to delete them.
DelayAnimationCountdown::~DelayAnimationCountdown() = default;

void DelayAnimationCountdown::setTarget(std::function<void(bool record)> finished,
                                        std::function<void()> prepare) {
    animation_->setTarget(std::move(finished), std::move(prepare));
}

void DelayAnimationCountdown::showAndRun() {
    animation_->showAll();
    // A widget may have no native window handle before it is shown, so this comes after showAll;
    // without a handle the countdown still runs, just unmarked.
    if (QWindow* handle = animation_->window()->windowHandle()) {
        shownMark_ = std::make_unique<FirstExposeMark>();
        handle->installEventFilter(shownMark_.get());
    }
    animation_->runDelayAnimation();
}

void DelayAnimationCountdown::hide() {
    animation_->hideAll();
}

CountdownFactory DelayAnimationCountdown::factory() {
    // The rectangle is ignored: the constructor takes the area from the screen index.
    return [](const Rect&, int screenIndex, unsigned seconds, const std::string& stopKeyText) {
        return std::make_unique<DelayAnimationCountdown>(screenIndex, seconds, stopKeyText);
    };
}

} // namespace vtl
