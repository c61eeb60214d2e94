/*
 * Ties the countdown's window and view to the owner's two handlers. The constructor builds and
 * places both while hidden; the owner then sets its target, shows the window and starts the run.
 * From there the view drives: it calls back to prepare directly, and to end through the event
 * loop.
 */
#include "recordui/views/DelayAnimation.h"

#include "recordui/CountdownGeometry.h"
#include "recordui/views/DelayAnimationView.h"
#include "recordui/views/DelayAnimationWindow.h"

#include <QCoreApplication>
#include <QScreen>
#include <QTimer>
#include <cmath>

namespace vtl {

DelayAnimation::DelayAnimation(const Rect& displayArea, unsigned seconds, std::string cancelHotKeyFullString,
                               std::string cancelHotKeyString, QScreen* screen)
    : delayAnimationWindow_(std::make_unique<DelayAnimationWindow>())
    , cancelHotKeyString_(std::move(cancelHotKeyString)) {
    const Rect square = countdownSquare(displayArea);
    if (screen) delayAnimationWindow_->setScreen(screen);
    delayAnimationView_ =
        new DelayAnimationView(seconds, std::move(cancelHotKeyFullString), delayAnimationWindow_.get());
    delayAnimationView_->setDelayAnimation(this);
    const QRect frame =
        QRectF(square.origin.x, square.origin.y, square.size.width, square.size.height).toRect();
    delayAnimationWindow_->setGeometry(frame);
    delayAnimationView_->setGeometry(QRect(QPoint(0, 0), frame.size()));
    // A hidden widget gets its resize event only when shown, so this call lets the workers start
    // on the backdrops before showAll().
    delayAnimationView_->layoutNumber();
    delayAnimationWindow_->setFocusProxy(delayAnimationView_);
}

// Members go only after this body, so the view is still there to give the keyboard back.
DelayAnimation::~DelayAnimation() {
    hideAll();
}

void DelayAnimation::setTarget(std::function<void(bool record)> finished, std::function<void()> prepare) {
    finished_ = std::move(finished);
    prepare_ = std::move(prepare);
}

void DelayAnimation::showAll() {
    delayAnimationWindow_->show();
    delayAnimationWindow_->raise();
    delayAnimationWindow_->activateWindow();
    delayAnimationView_->setFocus(Qt::ActiveWindowFocusReason);
    delayAnimationView_->grabKeyboard();
}

void DelayAnimation::runDelayAnimation() {
    delayAnimationView_->run();
}

void DelayAnimation::hideAll() {
    delayAnimationView_->releaseKeyboard();
    delayAnimationWindow_->hide();
}

QWidget* DelayAnimation::window() const {
    return delayAnimationWindow_.get();
}

void DelayAnimation::prepareForRecording() {
    // Not queued: the handler runs inside the view's own step, and the view checks afterwards
    // whether it still exists.
    if (prepare_) prepare_();
}

void DelayAnimation::stopDelayAnimation(bool record) {
    // Queued on the application object: the owner may release the countdown from its handler,
    // which must not happen inside the key or timer event of the countdown's own view.
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [alive = std::weak_ptr<bool>(alive_), finished = finished_, record] {
                           // The handler was copied when the stop was queued, so a later
                           // setTarget() does not change it. Once the countdown is released, alive
                           // has expired and the call is dropped.
                           if (!alive.expired() && finished) finished(record);
                       });
}

} // namespace vtl
