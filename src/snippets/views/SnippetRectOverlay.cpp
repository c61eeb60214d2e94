/*
 * Turns mouse drags over the viewer into new rects for the inspector, and paints the picture that
 * shows the current one. A press stores the canvas point and the handle hit; a move with the left
 * button held applies the step since the last point and paints again. The rect is not kept here
 * but read from the inspector whenever it is needed. The picture leaves through the callback given
 * at construction, which may be empty.
 */
#include "snippets/views/SnippetRectOverlay.h"

#include "mainwindow/views/CompositionSimpleViewer.h"
#include "snippets/SnippetAttributeInspectorFrame.h"
#include "snippets/SnippetRectOverlayGeometry.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vtl {

namespace {

QRectF qtRect(const Rect& rect) {
    return QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

// Both gradients run between two points with the same x, so the shading goes from top to bottom.
void drawHandle(QPainter& painter, QPointF centre) {
    constexpr double outer = RectOverlayImageLayout::handleRadius;
    constexpr double inner = RectOverlayImageLayout::innerHandleRadius;
    const QRectF outerRect(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(outerRect);
    QLinearGradient light(outerRect.topLeft(), outerRect.bottomLeft());
    light.setColorAt(0, QColor::fromRgbF(0.7f, 0.7f, 0.9f));
    light.setColorAt(1, QColor::fromRgbF(0.8f, 0.8f, 1.0f));
    painter.setBrush(light);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawEllipse(outerRect);
    const QRectF innerRect(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner);
    QLinearGradient dark(innerRect.topLeft(), innerRect.bottomLeft());
    dark.setColorAt(0, QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    dark.setColorAt(1, Qt::black);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark);
    painter.drawEllipse(innerRect);
}

} // namespace

SnippetRectOverlay::SnippetRectOverlay(CompositionSimpleViewer* viewer,
                                       SnippetAttributeInspectorFrame* inspector,
                                       std::function<void(const QImage&)> onTopImage)
    : QWidget(viewer)
    , viewer_(viewer)
    , inspector_(inspector)
    , onTopImage_(std::move(onTopImage)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(viewer->rect());
    setCursor(Qt::CrossCursor);
    // This already calls onTopImage, so the callback must be usable before the constructor
    // returns.
    regenerateImage();
}

QImage SnippetRectOverlay::regenerateImage() {
    const double scale = devicePixelRatioF();
    // Rounded up so that a partly covered last pixel is still painted: 101 points at a ratio of
    // 1.5 give 152 pixels.
    QImage image(QSize(int(std::ceil(width() * scale)), int(std::ceil(height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    // A widget without area gives a null image; nothing is painted then and the callback is not
    // called.
    if (image.isNull()) return image;
    image.fill(Qt::transparent);
    const SimpleViewerGeometry& fit = viewer_->geometryFit();
    const Rect viewRect =
        flippedViewRect(fit.rectTransformedFromComposition(inspector_->rect()), fit.viewSize().height);
    const RectOverlayImageLayout layout = rectOverlayImageLayout(viewRect, scale, inspector_->onlyMovable());
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // With odd-even filling, a point inside both rectangles counts twice and stays clear,
        // which cuts the chosen rect out of the veil.
        QPainterPath veil;
        veil.setFillRule(Qt::OddEvenFill);
        veil.addRect(QRectF(0, 0, image.width(), image.height()));
        veil.addRect(qtRect(layout.outline));
        painter.fillPath(veil, QColor::fromRgbF(0.7f, 0.7f, 0.7f, 0.7f));
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(qtRect(layout.outline));
        if (layout.drawsHandles)
            for (const Point& centre : layout.handleCentres)
                drawHandle(painter, QPointF(centre.x, centre.y));
    }
    // Set only after painting: the coordinates above are already device pixels, and a painter on
    // an image with a ratio would scale them a second time.
    image.setDevicePixelRatio(scale);
    if (onTopImage_) onTopImage_(image);
    return image;
}

void SnippetRectOverlay::mousePressEvent(QMouseEvent* event) {
    const SimpleViewerGeometry& fit = viewer_->geometryFit();
    const Point canvas = fit.pointTransformedToComposition(
        flippedViewPoint(Point{event->position().x(), event->position().y()}, fit.viewSize().height));
    dragOffset_ = QPointF(canvas.x, canvas.y);
    // Chosen once per press, so a drag keeps its handle even when the pointer runs off it.
    handle_ =
        rectOverlayHandleAt(inspector_->rect(), canvas, viewer_->scalingFactor(), inspector_->onlyMovable());
}

void SnippetRectOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const SimpleViewerGeometry& fit = viewer_->geometryFit();
    const Point canvas = fit.pointTransformedToComposition(
        flippedViewPoint(Point{event->position().x(), event->position().y()}, fit.viewSize().height));
    // A step from the previous event, not from the press: x going from 10 to 14 to 15 gives 4,
    // then 1. The inspector's rect already holds the earlier steps.
    const Point delta{canvas.x - dragOffset_.x(), canvas.y - dragOffset_.y()};
    dragOffset_ = QPointF(canvas.x, canvas.y);
    const Rect current = inspector_->rect();
    const Rect viewRect = fit.rectTransformedFromComposition(current);
    const Size visible = fit.sizeTransformedToComposition(viewRect.size);
    inspector_->setFrame(draggedOverlayRect(current, handle_, delta, visible, viewer_->compositionSize()));
    regenerateImage();
}

void SnippetRectOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    regenerateImage();
}

} // namespace vtl
