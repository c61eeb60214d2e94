/*
 * Shows progress either as a bar filled from the left or as stripes that move by a phase counter.
 * The timer advances the counter and repaints; drawing only reads it, so the stripes keep their
 * phase while the timer is stopped. Switching the mode and changing visibility both start or stop
 * that one timer, and starting it twice is harmless.
 */
#include "drawing/views/VTLProgressIndicator.h"

#include "platform/graphics/GraphicsContext.h"

#include <algorithm>

namespace vtl {

namespace {
constexpr int firstFiringMs = 1;
constexpr int intervalMs = 1000 / 30;
} // namespace

VTLProgressIndicator::VTLProgressIndicator(const Rect& frame)
    : View(frame) {
    QObject::connect(&indeterminateTimer_, &QTimer::timeout, this, [this] {
        // The first tick comes after 1 ms so that movement begins at once; it then sets the
        // lasting interval, 1000 / 30 = 33 ms in integer division.
        if (indeterminateTimer_.interval() != intervalMs) indeterminateTimer_.setInterval(intervalMs);
        advanceIndeterminateAnimation();
    });
}

void VTLProgressIndicator::startTimer() {
    // Restarting a running timer would put it back to the 1 ms interval.
    if (indeterminateTimer_.isActive()) return;
    indeterminateTimer_.start(firstFiringMs);
}

void VTLProgressIndicator::stopTimer() {
    indeterminateTimer_.stop();
}

void VTLProgressIndicator::setIndeterminate(bool indeterminate) {
    indeterminate_ = indeterminate;
    if (indeterminate)
        startTimer();
    else
        stopTimer();
    setNeedsDisplay();
}

void VTLProgressIndicator::setMinimum(double minimum) {
    min_ = minimum;
    setNeedsDisplay();
}

void VTLProgressIndicator::setMaximum(double maximum) {
    max_ = maximum;
    setNeedsDisplay();
}

void VTLProgressIndicator::setCurrent(double current) {
    current_ = current;
    setNeedsDisplay();
}

void VTLProgressIndicator::setVisible(bool visible) {
    View::setVisible(visible);
    if (!visible)
        stopTimer();
    else if (indeterminate_)
        startTimer();
}

void VTLProgressIndicator::advanceIndeterminateAnimation() {
    indeterminateProgress_ = (indeterminateProgress_ + 1) % stripePhases;
    repaint();
}

void VTLProgressIndicator::drawRect(GraphicsContext& context, const Rect&) {
    const Rect b = bounds();
    const double w = b.width(), h = b.height();
    context.saveGState();
    context.setFillColor(Color::deviceRGB(0.7, 0.7, 1.0, 1.0));
    context.fillRect(Rect(0, 0, w, h));
    context.setFillColor(Color::deviceRGB(0, 0, 0.8, 1.0));
    if (!indeterminate_) {
        // Ordering the limits first keeps std::clamp valid when the minimum exceeds the maximum.
        // With limits 0 and 50, a current of 60 counts as 50 and fills the whole width.
        const double v = std::clamp(current_, std::min(min_, max_), std::max(min_, max_));
        const double range = max_ - min_;
        // An empty range shows an empty bar rather than dividing by zero.
        const float fill = range != 0 ? static_cast<float>((v - min_) * (w / range)) : 0.0f;
        if (fill > 0) context.fillRect(Rect(0, 0, fill, h));
    } else {
        const float stripe = static_cast<float>(w * 0.1);
        // Offsets are in stripe widths. Fifteen phases of 0.1333 add up to 2, the distance between
        // neighbouring stripes, so the wrap from phase 14 to 0 shows no jump. Starting at k = -2
        // supplies the stripe that slides in from the left.
        const float offset = static_cast<float>(indeterminateProgress_) * 0.13333334f;
        for (int k = -2; k <= 8; k += 2)
            context.fillRect(Rect((static_cast<float>(k) + offset) * stripe, 0, stripe, h));
    }
    context.restoreGState();
}

} // namespace vtl
