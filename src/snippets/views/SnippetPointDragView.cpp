/*
 * Turns mouse positions into the inspector's point and draws that point as an image. The inspector
 * holds the only copy of the point: moveHotspot() writes it, and regenerateImage() reads it back
 * through hotspotInView(). The widget paints nothing itself but hands the finished image to
 * onTopImage_.
 */
#include "snippets/views/SnippetPointDragView.h"

#include "mainwindow/views/CompositionSimpleViewer.h"
#include "snippets/SnippetAttributeInspectorPoint.h"
#include "snippets/SnippetPointDragGeometry.h"
#include "snippets/SnippetRectOverlayGeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vtl {

SnippetPointDragView::SnippetPointDragView(CompositionSimpleViewer* viewer,
                                           SnippetAttributeInspectorPoint* inspector,
                                           std::function<void(const QImage&)> onTopImage)
    : QWidget(viewer)
    , viewer_(viewer)
    , inspector_(inspector)
    , onTopImage_(std::move(onTopImage)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(viewer->rect());
    setCursor(Qt::CrossCursor);
    regenerateImage();
}

QPointF SnippetPointDragView::hotspotInView() const {
    const SimpleViewerGeometry& fit = viewer_->geometryFit();
    const Point view =
        flippedViewPoint(fit.pointTransformedFromComposition(inspector_->point()), fit.viewSize().height);
    return QPointF(view.x, view.y);
}

QImage SnippetPointDragView::regenerateImage() {
    const double scale = devicePixelRatioF();
    // Rounded up to whole device pixels: a width of 101 at a ratio of 1.5 gives 152.
    QImage image(QSize(int(std::ceil(width() * scale)), int(std::ceil(height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    // A widget with no area yields a null image, which is returned without being reported.
    if (image.isNull()) return image;
    image.fill(Qt::transparent);
    const PointDragRings rings = pointDragRings(Size{double(width()), double(height())}, scale);
    const QPointF centre = hotspotInView() * scale;
    const auto ring = [&centre](double outer, double inner) {
        QPainterPath path;
        // Odd-even filling leaves the inner ellipse open, so the point stays visible inside the
        // ring.
        path.setFillRule(Qt::OddEvenFill);
        path.addEllipse(centre, outer / 2, outer / 2);
        path.addEllipse(centre, inner / 2, inner / 2);
        return path;
    };
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(ring(rings.whiteOuterDiameter, rings.innerDiameter),
                         QColor::fromRgbF(1, 1, 1, 0.5f));
        painter.fillPath(ring(rings.redOuterDiameter, rings.innerDiameter), Qt::red);
    }
    // Set only after drawing, since the centre is already scaled to device pixels and a painter on
    // an image with this ratio would scale it again.
    image.setDevicePixelRatio(scale);
    if (onTopImage_) onTopImage_(image);
    return image;
}

void SnippetPointDragView::moveHotspot(QPointF viewPoint) {
    const SimpleViewerGeometry& fit = viewer_->geometryFit();
    // The flip comes before the clamp because the canvas rectangle counts y the way the viewer's
    // geometry does, not from the top as Qt does.
    const Point kept = clampedPointDragPosition(
        flippedViewPoint(Point{viewPoint.x(), viewPoint.y()}, fit.viewSize().height), fit.canvasRectInView());
    inspector_->setPoint(fit.pointTransformedToComposition(kept));
    regenerateImage();
}

void SnippetPointDragView::mousePressEvent(QMouseEvent* event) {
    moveHotspot(event->position());
}

void SnippetPointDragView::mouseMoveEvent(QMouseEvent* event) {
    // A move event reports no button of its own, so the held buttons are tested instead.
    if (event->buttons() & Qt::LeftButton) moveHotspot(event->position());
}

void SnippetPointDragView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    regenerateImage();
}

} // namespace vtl
