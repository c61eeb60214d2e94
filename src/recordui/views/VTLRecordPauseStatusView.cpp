/*
 * Draws the recording state and animates it from one timer. A state change or a show restarts the
 * timer at the pace the state needs, each tick changes either the blink flag or the arc's angle,
 * and paintEvent draws from those fields. Hiding the view stops the timer, and a state set while
 * hidden waits for showEvent to start it.
 */
#include "recordui/views/VTLRecordPauseStatusView.h"

#include <QPainter>
#include <QPainterPath>

namespace vtl {

VTLRecordPauseStatusView::VTLRecordPauseStatusView(const Rect& frame)
    : View(frame) {
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { toggleDrawingVisibility(); });
}

void VTLRecordPauseStatusView::setRecordingState(RecordPauseState state) {
    if (state == state_) return;
    state_ = state;
    // A blink may have left the symbol hidden, and no tick turns visible_ back on while finishing.
    if (state_ == RecordPauseState::Finishing) visible_ = true;
    if (isVisible()) generateTimer();
    update();
}

void VTLRecordPauseStatusView::generateTimer() {
    invalidateTimer();
    // Integer division gives 33 ms; at 5 degrees a step a full turn takes 72 steps, about 2.4 s.
    timer_.setInterval(state_ == RecordPauseState::Finishing ? 1000 / 30 : 1000);
    timer_.start();
}

void VTLRecordPauseStatusView::invalidateTimer() {
    timer_.stop();
}

void VTLRecordPauseStatusView::toggleDrawingVisibility() {
    if (state_ == RecordPauseState::Finishing)
        finishStateProgress_ -= 5;
    else
        visible_ = !visible_;
    update();
}

// The timer runs while the view is in a shown window.
void VTLRecordPauseStatusView::showEvent(QShowEvent* event) {
    View::showEvent(event);
    generateTimer();
}

void VTLRecordPauseStatusView::hideEvent(QHideEvent* event) {
    View::hideEvent(event);
    invalidateTimer();
}

void VTLRecordPauseStatusView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF b(0, 0, width(), height());
    // Source replaces the old pixels with transparent ones, where SourceOver would leave them.
    // This precedes the visible_ check so that the off phase of a blink is empty.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(b, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!visible_) return;
    switch (state_) {
    case RecordPauseState::Recording:
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::red);
        painter.drawEllipse(b);
        break;
    case RecordPauseState::Paused:
        painter.fillRect(QRectF(b.left(), b.top(), b.width() / 3, b.height()), Qt::darkGray);
        painter.fillRect(QRectF(b.left() + b.width() * 2 / 3, b.top(), b.width() / 3, b.height()),
                         Qt::darkGray);
        break;
    case RecordPauseState::Finishing: {
        // At the default width of 16 the radius is 6, so the 2 wide pen reaches 7, inside the
        // edge.
        const double radius = b.width() / 2 - 2;
        painter.setPen(QPen(Qt::blue, 2));
        // Angles counter-clockwise with y up: Qt's y runs down, so the sweep is mirrored.
        QPainterPath arc;
        const QRectF circle(b.center().x() - radius, b.center().y() - radius, radius * 2, radius * 2);
        arc.arcMoveTo(circle, finishStateProgress_);
        arc.arcTo(circle, finishStateProgress_, 330);
        painter.drawPath(arc);
        break;
    }
    case RecordPauseState::None:
        break;
    }
}

} // namespace vtl
