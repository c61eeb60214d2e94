/*
 * Lays out a row of buttons and animates their position and opacity. buttons_ holds the row in
 * order and hiddenButtons_ the ones out of sight; frames() turns both into one rectangle per
 * button, which alignButtons applies at once and animatedRepositionButtons slides towards. Buttons
 * are added first and aligned afterwards, since addButton does no layout itself. While
 * isCurrentlyAnimatingFlyIn_ is set, opacity changes from the pointer and the window state are
 * held back, and hideButton leaves its re-layout until the fly-in has ended.
 */
#include "recordui/views/RecordWindowButtonBar.h"

#include <QEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>

namespace vtl {

RecordWindowButtonBar::RecordWindowButtonBar()
    : View(Rect(0, 0, 100, 100)) {}

RecordWindowButtonBar::~RecordWindowButtonBar() {
    // The window may be gone before the bar; the QPointer is null then and there is no filter to
    // remove.
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
}

void RecordWindowButtonBar::setFrame(const Rect& frame) {
    // Compared before the base class stores the new frame, because afterwards the two would be
    // equal and the buttons would not be aligned.
    const bool changed = !(frame == this->frame());
    View::setFrame(frame);
    if (changed) alignButtons();
}

void RecordWindowButtonBar::addButton(BaseIconAndLabelRecordWindowButton* button, bool invisible) {
    if (!button || std::find(buttons_.begin(), buttons_.end(), button) != buttons_.end()) return;
    // An invisible button still joins buttons_ below, so it has its place in the order when
    // showButton brings it in later.
    if (invisible) {
        button->setAlphaValue(0);
        button->hide();
        hiddenButtons_.push_back(button);
    }
    addSubview(button);
    buttons_.push_back(button);
    if (!invisible) button->setAlphaValue(mouseIsInside_ ? opacityInside_ : opacityOutside_);
}

void RecordWindowButtonBar::flushButtons() {
    // Deletion waits for the event loop, so a button whose own handler leads here is not destroyed
    // while that handler runs.
    for (BaseIconAndLabelRecordWindowButton* button : buttons_)
        button->deleteLater();
    buttons_.clear();
    hiddenButtons_.clear();
}

bool RecordWindowButtonBar::isHidden(const BaseIconAndLabelRecordWindowButton* button) const {
    return std::find(hiddenButtons_.begin(), hiddenButtons_.end(), button) != hiddenButtons_.end();
}

std::vector<Rect> RecordWindowButtonBar::frames() const {
    const Rect b = bounds();
    const auto height = static_cast<std::int64_t>(button_bar_layout::buttonHeight(b.height(), ySpacing_));
    std::vector<ButtonBarEntry> entries;
    entries.reserve(buttons_.size());
    // Hidden buttons get an entry too: callers match the result to buttons_ by index, so leaving
    // one out would shift the frames of those after it.
    for (const BaseIconAndLabelRecordWindowButton* button : buttons_)
        entries.push_back({static_cast<double>(button->requiredWidthForHeight(height)), isHidden(button)});
    return button_bar_layout::alignedFrames(b.size, entries, xSpacing_, ySpacing_);
}

void RecordWindowButtonBar::alignButtons() {
    const std::vector<Rect> placed = frames();
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setFrame(placed[i]);
        // Kept transparent until the fly-in starts, or the buttons would show at their final
        // places first and then jump away.
        if (applyFlyInAnimationOnFirstAlign_ && !isHidden(buttons_[i])) buttons_[i]->setAlphaValue(0);
    }
    if (applyFlyInAnimationOnFirstAlign_) {
        isCurrentlyAnimatingFlyIn_ = true;
        // Several alignments within the 500 ms share one timer. The fly-in reads the button frames
        // when the timer fires, so it heads for the latest layout.
        if (!flyInScheduled_) {
            flyInScheduled_ = true;
            QTimer::singleShot(500, this, [this] {
                flyInScheduled_ = false;
                applyFlyInAnimation();
                // Cleared only now, so alignments during the wait still hide the buttons, while
                // later ones just place them.
                applyFlyInAnimationOnFirstAlign_ = false;
            });
        }
    }
}

void RecordWindowButtonBar::animatedRepositionButtons() {
    const std::vector<Rect> placed = frames();
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (isHidden(buttons_[i])) continue;
        BaseIconAndLabelRecordWindowButton* button = buttons_[i];
        const Rect from = button->frame();
        const Rect to = placed[i];
        // Owned by the button, so the animation goes away with it and the captured pointer is not
        // used after that.
        auto* move = new QVariantAnimation(button);
        move->setDuration(static_cast<int>(View::defaultAnimationDurationSeconds * 1000));
        move->setStartValue(0.0);
        move->setEndValue(1.0);
        QObject::connect(move, &QVariantAnimation::valueChanged, button,
                         [button, from, to](const QVariant& v) {
                             const double t = v.toDouble();
                             // Only x is interpolated; y and size take their final values at the
                             // first step. Moving from x 100 to x 140, the button is at 120 when t
                             // is 0.5.
                             button->setFrame(Rect(from.minX() + (to.minX() - from.minX()) * t, to.minY(),
                                                   to.width(), to.height()));
                         });
        move->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void RecordWindowButtonBar::hideButton(BaseIconAndLabelRecordWindowButton* button) {
    if (!button || isHidden(button)) return;
    hiddenButtons_.push_back(button);
    QPointer<BaseIconAndLabelRecordWindowButton> guard(button);
    // The button is hidden only once it has faded out. The guard covers a button deleted in the
    // meantime.
    button->animateAlphaValue(0, View::defaultAnimationDurationSeconds, [guard] {
        if (guard) guard->hide();
    });
    // The end of the fly-in sets the frames it captured at its start, which would undo a move made
    // now, so the move is noted and made afterwards.
    if (isCurrentlyAnimatingFlyIn_)
        needsToRelayoutAfterFlyingIn_ = true;
    else
        animatedRepositionButtons();
}

void RecordWindowButtonBar::showButton(BaseIconAndLabelRecordWindowButton* button) {
    if (!button || !isHidden(button)) return;
    // Taken off the list before the repositioning, so that frames() and the move treat the button
    // as visible. The isHidden check above ensures that the find succeeds.
    hiddenButtons_.erase(std::find(hiddenButtons_.begin(), hiddenButtons_.end(), button));
    button->show();
    button->animateAlphaValue(1.0);
    animatedRepositionButtons();
}

void RecordWindowButtonBar::applyFlyInAnimation() {
    const Rect b = bounds();
    std::vector<std::pair<BaseIconAndLabelRecordWindowButton*, Rect>> moves;
    for (BaseIconAndLabelRecordWindowButton* button : buttons_) {
        if (isHidden(button)) continue;
        // The current frame is the destination, so alignButtons must have placed the buttons
        // before this runs.
        const Rect to = button->frame();
        const Rect from = button_bar_layout::flyInStartFrame(to, b.size, b.minY());
        button->setAlphaValue(0);
        button->setFrame(from);
        moves.emplace_back(button, to);
    }
    auto* fly = new QVariantAnimation(this);
    fly->setDuration(1000);
    fly->setStartValue(0.0);
    fly->setEndValue(1.0);
    const double alpha = multiplierActive_;
    QObject::connect(fly, &QVariantAnimation::valueChanged, this, [moves, b, alpha](const QVariant& v) {
        const double t = v.toDouble();
        for (const auto& [button, to] : moves) {
            const Rect from = button_bar_layout::flyInStartFrame(to, b.size, b.minY());
            button->setFrame(Rect(from.minX() + (to.minX() - from.minX()) * t,
                                  from.minY() + (to.minY() - from.minY()) * t, to.width(), to.height()));
            button->setAlphaValue(alpha * t);
        }
    });
    // Puts the buttons exactly on their destinations, then lets a re-layout requested during the
    // flight run from the event loop, after this handler has returned.
    QObject::connect(fly, &QVariantAnimation::finished, this, [this, moves] {
        for (const auto& [button, to] : moves)
            button->setFrame(to);
        isCurrentlyAnimatingFlyIn_ = false;
        if (needsToRelayoutAfterFlyingIn_) {
            needsToRelayoutAfterFlyingIn_ = false;
            QTimer::singleShot(0, this, [this] { animatedRepositionButtons(); });
        }
    });
    fly->start(QAbstractAnimation::DeleteWhenStopped);
}

void RecordWindowButtonBar::animateAlphaOfButtonsToValue(double value) {
    for (BaseIconAndLabelRecordWindowButton* button : buttons_)
        if (button->alphaValue() != value) button->animateAlphaValue(value);
}

double RecordWindowButtonBar::windowMultiplier() const {
    return window() && window()->isActiveWindow() ? multiplierActive_ : multiplierInactive_;
}

void RecordWindowButtonBar::didChangeKeyWindowState(bool windowIsKey) {
    if (isCurrentlyAnimatingFlyIn_) return;
    // The pointer opacity and the window factor multiply: with the pointer outside at 0.6 and an
    // inactive factor of 0.5, the buttons get 0.3. Hidden buttons keep their own value.
    const double alpha = (mouseIsInside_ ? opacityInside_ : opacityOutside_) *
                         (windowIsKey ? multiplierActive_ : multiplierInactive_);
    for (BaseIconAndLabelRecordWindowButton* button : buttons_)
        if (!isHidden(button)) button->setAlphaValue(alpha);
}

void RecordWindowButtonBar::enterEvent(QEnterEvent* event) {
    View::enterEvent(event);
    mouseIsInside_ = true;
    // With equal opacities inside and outside, the pointer makes no difference and no animation is
    // started. The pointer state is recorded above in either case, for later opacity calculations.
    if (opacityInside_ != opacityOutside_ && !isCurrentlyAnimatingFlyIn_)
        animateAlphaOfButtonsToValue(opacityInside_);
}

void RecordWindowButtonBar::leaveEvent(QEvent* event) {
    View::leaveEvent(event);
    mouseIsInside_ = false;
    if (opacityInside_ != opacityOutside_ && !isCurrentlyAnimatingFlyIn_)
        animateAlphaOfButtonsToValue(opacityOutside_);
}

void RecordWindowButtonBar::viewDidMoveToWindow() {
    // The filter moves along with the bar, so activation of a former window no longer changes the
    // opacity. A bar that is its own window gets no filter.
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = window();
    if (watchedWindow_ && watchedWindow_ != this) watchedWindow_->installEventFilter(this);
}

bool RecordWindowButtonBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ &&
        (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate))
        didChangeKeyWindowState(event->type() == QEvent::WindowActivate);
    return View::eventFilter(watched, event);
}

} // namespace vtl
