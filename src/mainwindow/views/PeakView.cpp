/*
 * Draws a level and a hold level that other threads may supply. A setter stores both values and
 * queues at most one repaint to the widget's own thread, where paintEvent reads them back. The bar
 * is then painted in layers, so the order of the fills matters.
 */
#include "mainwindow/views/PeakView.h"

#include "audio/PeakMeterScale.h"

#include <QLinearGradient>
#include <QPainter>

namespace vtl {

PeakView::PeakView(QWidget* parent)
    : QWidget(parent) {
    setMinimumHeight(30 + labelBandHeight);
}

void PeakView::setCurrentValueHoldValue(double currentDecibels, double holdDecibels) {
    // Two separate relaxed stores: a paint between them may pair the new level with the old hold,
    // until the next repaint.
    current_.store(currentDecibels, std::memory_order_relaxed);
    hold_.store(holdDecibels, std::memory_order_relaxed);
    // One repaint asked for at a time: levels arrive faster than the screen shows them.
    if (!repaintAsked_.exchange(true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before update(), so levels that arrive from here on can queue another
                // repaint.
                repaintAsked_.store(false);
                update();
            },
            Qt::QueuedConnection);
}

void PeakView::paintEvent(QPaintEvent*) {
    const peakmeter::Layout layout =
        peakmeter::layout(width(), height() - labelBandHeight, currentLevel(), holdLevel());
    const QRectF bar(layout.bar.x, layout.bar.y, layout.bar.width, layout.bar.height);
    QPainter painter(this);
    if (bar.width() <= 0 || bar.height() <= 0) return;

    QFont labelFont = font();
    labelFont.setPointSizeF(9);
    painter.setFont(labelFont);
    const auto drawScale = [&](const QColor& colour, bool labels) {
        for (std::size_t i = 0; i < peakmeter::scaleDecibels.size(); ++i) {
            const double x = layout.scaleLineX[i];
            painter.fillRect(QRectF(x, bar.top() - 2, 1, bar.height() + 4), colour);
            // The line at 0 dB gets no label.
            if (labels && peakmeter::scaleDecibels[i] != 0)
                painter.drawText(QPointF(x - 6, bar.bottom() + 3 + QFontMetricsF(labelFont).ascent()),
                                 QStringLiteral("%1dB").arg(peakmeter::scaleDecibels[i]));
        }
    };
    painter.setPen(Qt::black);
    drawScale(Qt::black, true);

    const double holdWidth = layout.holdFraction * bar.width();
    // Alpha 51 of 255 tints the bar by a fifth: dark up to the hold level, light beyond it.
    painter.fillRect(QRectF(bar.left(), bar.top(), holdWidth, bar.height()), QColor(0, 0, 0, 51));
    painter.fillRect(QRectF(bar.left() + holdWidth, bar.top(), bar.width() - holdWidth, bar.height()),
                     QColor(255, 255, 255, 51));

    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    gradient.setColorAt(0.0, Qt::green);
    gradient.setColorAt(0.5, Qt::yellow);
    gradient.setColorAt(1.0, Qt::red);
    painter.save();
    // The gradient spans the whole bar and the clip uncovers part of it, so a colour keeps its
    // place whatever the level: at a fraction of 0.5 the lit part ends in yellow.
    painter.setClipRect(QRectF(bar.left(), bar.top(), layout.levelFraction * bar.width(), bar.height()));
    painter.fillRect(bar, gradient);
    painter.restore();

    painter.fillRect(QRectF(layout.holdMarkerX, bar.top(), 2, bar.height()), Qt::white);
    // The fills have covered the first scale lines inside the bar, so they are drawn again,
    // faintly and without labels.
    drawScale(QColor(0, 0, 0, 64), false);
}

} // namespace vtl
