/*
 * Turns the time since the loop began into a click progress between 0 and 1 and draws the click at
 * that progress on each repaint. advanceAnimation reads the clock and restarts it after the pause;
 * advanceAnimationTo stores the fraction and asks for the repaint. drawRect draws the well and the
 * rings, and paintEvent puts the label on top once the base class has painted. A fraction of 0
 * means no click, and then only the well is drawn.
 */
#include "recordui/views/MouseVisualizationPreviewView.h"

#include "drawing/GeometryFunctions.h"
#include "objects/MouseClickImage.h"
#include "objects/MouseVisualization.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/GraphicsContext.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vtl {

namespace {

constexpr int tickMilliseconds = 40;
constexpr double pauseSeconds = 1.0;

} // namespace

MouseVisualizationPreviewView::MouseVisualizationPreviewView(QWidget* parent)
    : View(Rect{{0, 0}, {160, 90}}) {
    if (parent) setParent(parent);
    timer_.setInterval(tickMilliseconds);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { advanceAnimation(); });
}

void MouseVisualizationPreviewView::startPreviewing() {
    // A second call must not restart the clock, or the running click would jump back to its
    // beginning.
    if (timer_.isActive()) return;
    clock_.start();
    timer_.start();
}

void MouseVisualizationPreviewView::showEvent(QShowEvent* event) {
    View::showEvent(event);
    startPreviewing();
}

void MouseVisualizationPreviewView::hideEvent(QHideEvent* event) {
    // A hidden preview costs nothing.
    timer_.stop();
    View::hideEvent(event);
}

void MouseVisualizationPreviewView::advanceAnimation() {
    double elapsed = double(clock_.elapsed()) / 1000.0;
    // A zero, negative or non-finite duration counts as one second, which keeps the division in
    // advanceAnimationTo defined.
    const double duration = std::isfinite(duration_) && duration_ > 0 ? duration_ : 1.0;
    // With a duration of 2 the click runs until 2 s, the well stays empty until 3 s, and the first
    // tick after that starts again at 0.
    if (elapsed > duration + pauseSeconds) {
        clock_.restart();
        elapsed = 0;
    }
    advanceAnimationTo(elapsed);
}

void MouseVisualizationPreviewView::advanceAnimationTo(double elapsed) {
    const double duration = std::isfinite(duration_) && duration_ > 0 ? duration_ : 1.0;
    const double fraction = elapsed / duration;
    // The negated test also catches NaN. With a duration of 0.5, 0.25 s gives 0.5, while 0.6 s
    // gives 1.2 and therefore 0.
    fraction_ = fraction > 1 || !(fraction >= 0) ? 0.0f : float(fraction);
    update();
}

void MouseVisualizationPreviewView::drawRect(GraphicsContext& context, const Rect&) {
    const Rect b = bounds();
    context.saveGState();
    appendPathWithRoundedCornersLeftRightInRect(true, true, context, true, b, 18);
    const Color top = Color::white(0.4);
    const Color bottom = Color::white(0.6);
    context.drawLinearGradient(Gradient({top, bottom}), Point{b.midX(), b.maxY()}, Point{b.midX(), b.minY()});
    context.restoreGState();
    if (fraction_ == 0) return;
    const Color rings = Color::deviceRGB(color_.red, color_.green, color_.blue, color_.alpha);
    const float scale = float(devicePixelRatioF());
    drawMouseClick(strength_, rings, filled_, fraction_, Point{b.midX(), b.midY()}, size_, scale);
}

void MouseVisualizationPreviewView::paintEvent(QPaintEvent* event) {
    View::paintEvent(event);
    if (fraction_ == 0 || !showButtonNames_) return;
    QString text = QString::fromStdString(localizedString("Left"));
    if (showClickCount_) text += QStringLiteral(" (2)");
    const double alpha = textAlphaForProgress(fraction_);
    QFont font(QString::fromStdString(font_.name));
    // QFont does not accept a size of zero or less, so such sizes, and non-finite ones, become 12.
    font.setPointSizeF(font_.pointSize > 0 && std::isfinite(font_.pointSize) ? font_.pointSize : 12);
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance(text);
    const double h = metrics.height();
    const QPointF c(width() / 2.0, height() / 2.0);
    // Beside the click, vertically centred on it (y down here).
    const QRectF textRect(c.x() + h, c.y() - h / 2, w, h);
    // For a text of 40 by 16 and a centre of (80, 45), the text starts at (96, 37) and the box
    // reaches from (92, 33) to (140, 57).
    const QRectF box = textRect.adjusted(-h / 4, -h / 4, h / 4, h / 4);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(box, h / 2, h / 2);
    // The box has 0.6 of the text's alpha, so both fade together.
    painter.fillPath(rounded, QColor::fromRgbF(0.25f, 0.25f, 0.25f, float(0.6 * alpha)));
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(1, 1, 1, float(alpha)));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace vtl
