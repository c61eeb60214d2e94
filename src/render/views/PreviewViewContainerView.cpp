/*
 * Fits the canvas view and up to two scroll bars into the pane. Zoom, offset and wheel changes go
 * into the layout object first; noteCenterViewBoundsChanged then asks it for a placement, gives
 * that to the canvas view and repaints both. A resize goes straight to that placement step. With
 * updateScrollers set, the scroll bars are created, moved or deleted from the same layout result.
 * A scroll bar moved by the user comes back in through the offset setters, which leave the bars
 * alone.
 */
#include "render/views/PreviewViewContainerView.h"

#include "render/views/PreviewView.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <cmath>

namespace vtl {

PreviewViewContainerView::PreviewViewContainerView(PreviewView* centerView, QWidget* parent)
    : QWidget(parent)
    , centerView_(centerView) {
    // Qt no longer clears the background with this attribute, so paintEvent has to fill the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (centerView_) centerView_->setParent(this);
}

PreviewViewContainerView::~PreviewViewContainerView() = default;

PreviewView* PreviewViewContainerView::centerView() const {
    return centerView_;
}

void PreviewViewContainerView::setZoomFactor(double unscaledZoomFactor) {
    if (layout_.setZoomFactor(unscaledZoomFactor, backingScaleFactor())) layoutTwice();
}

void PreviewViewContainerView::backingScalingChanged() {
    // Feeding the stored zoom back makes setZoomFactor read the new device pixel ratio.
    setZoomFactor(layout_.unscaledZoomFactor());
}

void PreviewViewContainerView::setPreviewOffsetX(double x) {
    layout_.setPreviewOffsetX(x);
    // The scroll bar's own valueChanged handler calls this, so the bars must not be synced here:
    // that could delete the bar that is still sending the signal.
    noteCenterViewBoundsChanged(false);
}

void PreviewViewContainerView::setPreviewOffsetY(double y) {
    layout_.setPreviewOffsetY(y);
    noteCenterViewBoundsChanged(false);
}

void PreviewViewContainerView::noteCenterViewBoundsChanged(bool updateScrollers) {
    if (!centerView_) return;
    const PreviewPlacement placement =
        layout_.layout(Size{double(width()), double(height())}, centerView_->requiredSize(), updateScrollers,
                       scrollerThickness());
    // Must follow the layout call, since the scroller frames, knob sizes and offsets are read back
    // from layout_.
    if (updateScrollers) syncScrollers();
    centerView_->setRepresentedBoundsSize(placement.representedSize);
    centerView_->setOffsetX(placement.offsetX);
    centerView_->setOffsetY(placement.offsetY);
    centerView_->setGeometry(widgetRect(placement.canvasViewFrame));
    centerView_->setDisplayScaling(placement.displayScaling, placement.displayScaling);
    update();
    centerView_->update();
}

void PreviewViewContainerView::layoutTwice() {
    noteCenterViewBoundsChanged(true);
    noteCenterViewBoundsChanged(true);
}

void PreviewViewContainerView::syncScrollers() {
    const auto sync = [this](QScrollBar*& scroller, bool needed, Qt::Orientation orientation,
                             const Rect& frame, double knob, double offset) {
        // The scroller is a reference to the member pointer, so clearing it here keeps the
        // header's getters from returning a deleted bar.
        if (!needed) {
            delete scroller;
            scroller = nullptr;
            return;
        }
        if (!scroller) {
            scroller = new QScrollBar(orientation, this);
            scroller->setRange(0, PreviewContainerLayout::scrollerRange);
            const bool horizontal = orientation == Qt::Horizontal;
            connect(scroller, &QScrollBar::valueChanged, this, [this, horizontal](int value) {
                if (settingScrollers_) return;
                const double offset = PreviewContainerLayout::offsetFromScrollerValue(value);
                if (horizontal)
                    setPreviewOffsetX(offset);
                else
                    setPreviewOffsetY(offset);
            });
            scroller->show();
        }
        scroller->setGeometry(widgetRect(frame));
        // setValue emits valueChanged at once; without the flag the handler would write the bar's
        // whole-number value back over the exact offset and lay out again in the middle of this
        // pass.
        settingScrollers_ = true;
        scroller->setPageStep(PreviewContainerLayout::scrollerPageStep(knob));
        scroller->setValue(PreviewContainerLayout::scrollerValue(offset));
        settingScrollers_ = false;
    };
    sync(horizontalScroller_, layout_.hasHorizontalScroller(), Qt::Horizontal,
         layout_.horizontalScrollerFrame(), layout_.horizontalKnobProportion(), layout_.previewOffset().x);
    sync(verticalScroller_, layout_.hasVerticalScroller(), Qt::Vertical, layout_.verticalScrollerFrame(),
         layout_.verticalKnobProportion(), layout_.previewOffset().y);
}

double PreviewViewContainerView::scrollerThickness() const {
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

double PreviewViewContainerView::backingScaleFactor() const {
    return devicePixelRatioF();
}

QRect PreviewViewContainerView::widgetRect(const Rect& rect) const {
    const int x = int(std::lround(rect.origin.x));
    const int w = int(std::lround(rect.size.width));
    const int h = int(std::lround(rect.size.height));
    // Flips y: in a view 500 high, a rectangle at y 20 with height 100 gets its top at 500 - 20 -
    // 100 = 380.
    const int y = height() - int(std::lround(rect.origin.y)) - h;
    return QRect(x, y, w, h);
}

void PreviewViewContainerView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
}

void PreviewViewContainerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutTwice();
}

void PreviewViewContainerView::wheelEvent(QWheelEvent* event) {
    // Line units as the platform counts them: a notch of the wheel scrolls wheelScrollLines lines.
    const QPoint pixels = event->pixelDelta();
    double dx = 0, dy = 0;
    if (!pixels.isNull()) {
        // Ten pixels count as one line, so a delta of 30 scrolls 3 lines.
        dx = pixels.x() / 10.0;
        dy = pixels.y() / 10.0;
    } else {
        const double lines = QApplication::wheelScrollLines();
        // A notch reports 120, so with three lines per notch an angle of 120 gives 3 and a finer
        // step of 40 gives 1.
        dx = event->angleDelta().x() / 120.0 * lines;
        dy = event->angleDelta().y() / 120.0 * lines;
    }
    layout_.scrollWheel(dx, dy);
    noteCenterViewBoundsChanged(true);
    event->accept();
}

} // namespace vtl
