#include "timeline/views/VTLTimeRulerView.h"

#include "timeline/TimeRulerPlan.h"
#include "timeline/views/VTLTimeIndicationView.h"
#include "timeline/views/VTLTimeIndicatorView.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

namespace vtl {

namespace {

ruler::WheelPhase wheelPhaseOf(Qt::ScrollPhase phase) {
    switch (phase) {
    case Qt::ScrollBegin:
        return ruler::WheelPhase::Began;
    case Qt::ScrollUpdate:
        return ruler::WheelPhase::Changed;
    case Qt::ScrollEnd:
        return ruler::WheelPhase::Ended;
    case Qt::ScrollMomentum:
        return ruler::WheelPhase::Momentum;
    case Qt::NoScrollPhase:
        break;
    }
    return ruler::WheelPhase::NoPhase;
}

} // namespace

VTLTimeRulerView::VTLTimeRulerView(QWidget* parent, Actions actions)
    : QWidget(parent)
    , actions_(std::move(actions)) {
    setObjectName("timeRuler");
    setFixedHeight(kTimeRulerHeight);
    handle_ =
        new VTLTimeIndicatorView(this, {[this](double offset) { scrubPressed(offset); },
                                        [this](double x) { scrubDragged(x); }, [this] { scrubReleased(); }});
    handle_->move(static_cast<int>(kRulerExtraWidthBeforeZero), kTimeRulerHeight - kTimeIndicatorSize);
}

VTLTimeRulerView::~VTLTimeRulerView() {
    if (line_) line_->parentWidget()->removeEventFilter(this);
    delete line_;
}

void VTLTimeRulerView::setLineParent(QWidget* viewport) {
    if (line_) {
        line_->parentWidget()->removeEventFilter(this);
        delete line_;
    }
    line_ = new VTLTimeIndicationView(viewport);
    line_->setObjectName("playheadLine");
    line_->show();
    viewport->installEventFilter(this);
    positionTimeIndicator();
}

bool VTLTimeRulerView::eventFilter(QObject* watched, QEvent* event) {
    if (line_ && watched == line_->parentWidget() && event->type() == QEvent::Resize)
        line_->resize(1, line_->parentWidget()->height());
    return QWidget::eventFilter(watched, event);
}

void VTLTimeRulerView::setPixelsPerSecond(double pixelsPerSecond) {
    pixelsPerSecond_ = pixelsPerSecond;
    scaleIsCurrent_ = false;
    update();
    positionTimeIndicator();
}

void VTLTimeRulerView::setCurrentTime(double seconds) {
    currentTime_ = std::max(0.0, seconds);
    // The line moves on every change; the handle, while playing, on every second one.
    moveLineToX(ruler::handleX(currentTime_, visibleX_, pixelsPerSecond_) + kPlayheadHandleWidth / 2);
    if (throttle_.shouldMove(playing())) positionHandle();
}

void VTLTimeRulerView::setVisibleX(double visibleX) {
    if (visibleX != visibleX_) scaleIsCurrent_ = false;
    visibleX_ = visibleX;
    update();
    positionTimeIndicator();
}

double VTLTimeRulerView::timeAtX(double rulerX) const {
    return ruler::timeAtX(rulerX, visibleX_, pixelsPerSecond_);
}

void VTLTimeRulerView::positionTimeIndicator() {
    positionHandle();
    moveLineToX(ruler::handleX(currentTime_, visibleX_, pixelsPerSecond_) + kPlayheadHandleWidth / 2);
}

void VTLTimeRulerView::positionHandle() {
    handle_->move(static_cast<int>(std::lround(ruler::handleX(currentTime_, visibleX_, pixelsPerSecond_))),
                  handle_->y());
}

void VTLTimeRulerView::moveLineToX(double rulerX) {
    if (!line_) return;
    const int x = static_cast<int>(ruler::playheadLineX(rulerX));
    if (x != line_->x()) line_->move(x, 0);
}

void VTLTimeRulerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scaleIsCurrent_ = false;
    positionTimeIndicator();
}

void VTLTimeRulerView::paintEvent(QPaintEvent* event) {
    const qreal ratio = devicePixelRatioF();
    if (!scaleIsCurrent_ || scale_.size() != size() * ratio) {
        scale_ = QPixmap(size() * ratio);
        scale_.setDevicePixelRatio(ratio);
        QPainter cache(&scale_);
        cache.setFont(font());
        drawScale(cache);
        scaleIsCurrent_ = true;
    }
    QPainter painter(this);
    const QRect exposed = event->rect();
    painter.drawPixmap(
        exposed, scale_,
        QRectF(exposed.x() * ratio, exposed.y() * ratio, exposed.width() * ratio, exposed.height() * ratio));
}

void VTLTimeRulerView::drawScale(QPainter& painter) const {
    painter.fillRect(rect(), QColor(230, 230, 230));
    QFont font = painter.font();
    font.setPointSize(9);
    font.setBold(true);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int textHeight = metrics.height();
    const double majorTickHeight = std::max(0, height() - textHeight - 2);
    const RulerPlan plan = ruler::plan(visibleX_, width(), pixelsPerSecond_);
    painter.setPen(Qt::darkGray);
    for (const RulerLabel& label : plan.labels) {
        const QString text = QString::fromStdString(label.text);
        const double textX = std::floor(label.centreX - metrics.horizontalAdvance(text) / 2.0);
        painter.drawText(QPointF(textX, metrics.ascent()), text);
        painter.fillRect(QRectF(label.centreX - 1, height() - majorTickHeight, 2, majorTickHeight),
                         Qt::darkGray);
    }
    for (double x : plan.minorTickXs)
        painter.fillRect(QRectF(x, height() - majorTickHeight / 2, 1, majorTickHeight / 2), Qt::darkGray);
    painter.fillRect(QRect(0, height() - 1, width(), 1), Qt::black);
}

void VTLTimeRulerView::wheelEvent(QWheelEvent* event) {
    event->accept();
    // One notch is 10 units; touchpads report pixels.
    const QPointF delta =
        event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 12.0 : QPointF(event->pixelDelta());
    const std::optional<double> step =
        ruler::wheelTimeStep(wheelPhaseOf(event->phase()), playing(), delta.x(), delta.y());
    if (step && actions_.addTimeIntervalToCurrentTime) actions_.addTimeIntervalToCurrentTime(*step);
}

void VTLTimeRulerView::scrubPressed(double grabOffsetX) {
    if (actions_.hideAllMenus) actions_.hideAllMenus();
    if (scrub_.begin(playing(), grabOffsetX) && actions_.stopPlay) actions_.stopPlay();
    if (line_) line_->setStrength(1);
}

void VTLTimeRulerView::scrubDragged(double rulerX) {
    if (!scrub_.isActive()) return;
    const double seconds = scrub_.dragTo(rulerX, visibleX_, pixelsPerSecond_);
    if (actions_.setCurrentTime) actions_.setCurrentTime(seconds);
}

void VTLTimeRulerView::scrubReleased() {
    const std::optional<PlayheadScrub::Ending> ending = scrub_.end();
    if (!ending) return;
    if (line_) line_->setStrength(0.25);
    if (ending->restartPlayback && actions_.startPlay) actions_.startPlay();
    if (ending->showMenu && actions_.showActionMenu) actions_.showActionMenu();
}

} // namespace vtl
