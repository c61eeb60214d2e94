// The editing overlays of the canvas: handles, the rubber band, matched guides, helper lines and the
// highlight of a drop target, painted over the composited objects in device pixels.

#include "editing/EditingState.h"
#include "mainwindow/PreviewPaneHost.h"
#include "model/VisualCapability.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/foundation/Resources.h"
#include "render/views/PreviewView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <cmath>

namespace vtl {

namespace {

QColor calibrated(double r, double g, double b, double a = 1.0) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

// One round handle: a light ring over a dark centre, both shaded bottom to top.
QImage makeRoundHandle(int size, double scale, QColor wash, QColor ringFrom, QColor ringTo, QColor stroke,
                       QColor centreFrom, QColor centreTo) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A QImage is null when its size is zero or its memory can't be had; a painter could not open
    // on it.
    if (image.isNull()) return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fixed margin of 2 pixels leaves room for the smoothed edge and the stroke. With size 32
    // and scale 2 the ring is 28 across and the centre 28 - 16 = 12.
    const QRectF outer(2, 2, size - 4, size - 4);
    const QRectF inner = outer.adjusted(4 * scale, 4 * scale, -4 * scale, -4 * scale);
    QPainterPath ring;
    ring.addEllipse(outer);
    painter.fillPath(ring, wash);
    // Image y grows downwards, so starting at bottomLeft puts the first colour at the bottom.
    QLinearGradient ringGradient(outer.bottomLeft(), outer.topLeft());
    ringGradient.setColorAt(0, ringFrom);
    ringGradient.setColorAt(1, ringTo);
    painter.fillPath(ring, ringGradient);
    painter.strokePath(ring, QPen(stroke, 0.5));
    QPainterPath centre;
    centre.addEllipse(inner);
    QLinearGradient centreGradient(inner.bottomLeft(), inner.topLeft());
    centreGradient.setColorAt(0, centreFrom);
    centreGradient.setColorAt(1, centreTo);
    painter.fillPath(centre, centreGradient);
    return image;
}

} // namespace

// Makes all three pictures together at the widget's present pixel ratio: a ratio of 1.5 gives
// round handles 24 pixels wide. They don't follow a later change of ratio until redoHandleImages
// empties them.
void PreviewView::makeHandleImages() {
    const double s = devicePixelRatioF();
    const int n = int(16 * s);
    normalHandleImage_ =
        makeRoundHandle(n, s, calibrated(1, 1, 1, 0.5), calibrated(0.7, 0.7, 0.9), calibrated(0.8, 0.8, 1.0),
                        calibrated(0, 0, 0, 0.5), calibrated(0.2, 0.2, 0.2), calibrated(0, 0, 0));
    filterHandleImage_ =
        makeRoundHandle(n, s, calibrated(1, 1, 1), calibrated(0.9, 0.6, 0.6), calibrated(1.0, 0.7, 0.7),
                        calibrated(0, 0, 0), calibrated(0.5, 0, 0), calibrated(0.8, 0.3, 0.3));
    // Stays null if the file can't be loaded; drawOverlays then leaves out the rotate handle.
    rotateHandleImage_ =
        QImage(QString::fromStdString((resourcesDirectory() / "images" / "RotateArrow.png").string()));
}

void PreviewView::redoHandleImages() {
    // A null picture is the mark for "not made yet", which the getters and drawOverlays test
    // before they use one.
    normalHandleImage_ = QImage();
    filterHandleImage_ = QImage();
    rotateHandleImage_ = QImage();
    update();
}

const QImage& PreviewView::normalHandleImage() {
    if (normalHandleImage_.isNull()) makeHandleImages();
    return normalHandleImage_;
}

const QImage& PreviewView::filterHandleImage() {
    if (filterHandleImage_.isNull()) makeHandleImages();
    return filterHandleImage_;
}

// Paints in a fixed order, later overlays covering earlier ones: handles, rubber band, matched
// guides, helper lines, drop highlight. Each step adds its area to the returned rectangle, so a
// new overlay has to report its area through drew as well.
QRect PreviewView::drawOverlays(QPainter& painter, double scale, double pixelHeight) {
    const double s = scale;
    const double imageHeight = pixelHeight;
    const double sx = displayScalingX_, sy = displayScalingY_;
    // Canvas units to device pixels of the image (y down).
    auto pixel = [&](Point c) {
        // With scale 2, offsets of 10, display scaling 0.5 and a picture 800 high, canvas point
        // (100, 100) lands at x = (10 + 50) * 2 = 120 and y = 800 - 120 = 680.
        return QPointF((offsetX_ + c.x * sx) * s, imageHeight - (offsetY_ + c.y * sy) * s);
    };
    if (normalHandleImage_.isNull()) makeHandleImages();
    // What each overlay may touch, a pixel beyond it on every side.
    QRect drawn;
    // toAlignedRect rounds outwards, so partly covered pixels count. Uniting with a null QRect
    // gives the other rectangle, which keeps the result null until something is painted.
    const auto drew = [&](const QRectF& area) { drawn |= area.toAlignedRect().adjusted(-1, -1, 1, 1); };

    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double t = host_.editingState().currentTime();

    // Handles of the selected objects shown now.
    const double box = 16 * s;
    for (const auto& object : host_.editingState().selectedObjects()) {
        const VisualCapability* visual = object ? object->asVisual() : nullptr;
        // A selected object gets handles only while it is drawn at the current time; the selection
        // may also hold objects with no visual side.
        if (!visual || !visual->drawsInPreviewView() || !visual->needsToDrawAtTime(t)) continue;
        for (const CanvasHandleMark& mark : editor_.handleMarksForObject(*object)) {
            const QPointF at = pixel(mark.position);
            if (mark.kind == CanvasHandleKind::Rotate) {
                if (rotateHandleImage_.isNull()) continue;
                painter.save();
                painter.translate(at);
                painter.rotate(mark.rotationDegrees);
                const QRectF handle(-box / 2, -box / 2, box, box);
                painter.drawImage(handle, rotateHandleImage_);
                // The turned square reaches beyond its upright box: at 45 degrees a 16 pixel
                // handle spans about 22.6, so the bounds of the rotated shape are what gets
                // reported.
                drew(QTransform::fromTranslate(at.x(), at.y()).rotate(mark.rotationDegrees).mapRect(handle));
                painter.restore();
                continue;
            }
            const bool filter =
                mark.kind == CanvasHandleKind::EffectCenter || mark.kind == CanvasHandleKind::MaskCorner;
            const QRectF handle(at.x() - box / 2, at.y() - box / 2, box, box);
            painter.drawImage(handle, filter ? filterHandleImage_ : normalHandleImage_);
            drew(handle);
        }
    }

    if (editor_.isInDragSelection()) drew(drawRubberBand(painter, s, imageHeight));

    // Guides and helper lines are one device pixel wide across the canvas as shown.
    const double canvasLeft = offsetX_ * s, canvasBottom = imageHeight - offsetY_ * s;
    const double shownWidth = representedBoundsSize_.width * s,
                 shownHeight = representedBoundsSize_.height * s;
    // Each place once, however many guides lie there (a drag over thousands of objects matches
    // hundreds at a time, at a few dozen places).
    auto drawLines = [&](const std::vector<SnappingGuide>& xs, const std::vector<SnappingGuide>& ys,
                         QColor color) {
        for (double column : CanvasEditController::guideLinePixels(xs, s, sx)) {
            const QRectF line(canvasLeft + column, canvasBottom - shownHeight, 1, shownHeight);
            painter.fillRect(line, color);
            // Counts lines painted, not guides, so several guides sharing a pixel add one.
            ++guideLinesPainted_;
            drew(line);
        }
        for (double row : CanvasEditController::guideLinePixels(ys, s, sy)) {
            // A row is counted upwards from the bottom edge, and the extra 1 puts the line's own
            // pixel inside the canvas: with canvasBottom 600, row 0 fills y 599 to 600.
            const QRectF line(canvasLeft, canvasBottom - row - 1, shownWidth, 1);
            painter.fillRect(line, color);
            ++guideLinesPainted_;
            drew(line);
        }
    };
    drawLines(editor_.activeHorizontalGuides(), editor_.activeVerticalGuides(), calibrated(0.5, 1, 0.5));
    if (helperLinesShowing_)
        drawLines(editor_.horizontalHelperLines(), editor_.verticalHelperLines(), calibrated(1, 0.5, 0.5));

    // The object a drop would go to: an outline whose alpha pulses.
    if (auto target = dropHighlight_.lock()) {
        // The highlight is held weakly, so an object deleted during the drag simply loses its
        // outline.
        if (const VisualCapability* visual = target->asVisual()) {
            const Rect r = visual->enclosingRectAtTime(t, RotationHandling::Respect);
            const QPointF low = pixel(r.origin), high = pixel({r.maxX(), r.maxY()});
            // Swings between 0.1 and 1: phase 0 gives 0.55, 0.25 gives 1 and 0.75 gives 0.1, so
            // the outline never vanishes entirely.
            const double alpha = 0.55 + 0.45 * std::sin(highlightPhase_ * 2 * M_PI);
            painter.setPen(QPen(calibrated(0.2, 0.45, 1.0, alpha), 2 * s));
            painter.setBrush(Qt::NoBrush);
            // The rectangle's origin is its lowest corner on the canvas and so has the larger
            // device y; the top therefore comes from high, and the height is low minus high.
            const QRectF outline(low.x(), high.y(), high.x() - low.x(), low.y() - high.y());
            painter.drawRect(outline);
            // The pen is 2 * s wide and centred on the outline, so half of it, s, lies outside.
            drew(outline.adjusted(-s, -s, s, s));
        }
    }
    painter.restore();
    return drawn;
}

// Strokes the same rectangle twice, white then black, with the black dashes shifted by one dash
// length so that they fill the white gaps. The band thus shows on light and dark pictures alike.
QRectF PreviewView::drawRubberBand(QPainter& painter, double s, double imageHeight) const {
    const Rect r = editor_.dragSelectionRect();
    const double sx = displayScalingX_, sy = displayScalingY_;
    // The top edge comes from maxY because canvas y points up.
    const QRectF band((offsetX_ + r.minX() * sx) * s, imageHeight - (offsetY_ + r.maxY() * sy) * s,
                      r.size.width * sx * s, r.size.height * sy * s);
    const double width = 1.5 * s;
    // Dashes of 10 canvas units, in pen widths as the pen counts them.
    const double dash = 10 * sx * s / width;
    for (int pass = 0; pass < 2; ++pass) {
        QPen pen(pass == 0 ? Qt::white : Qt::black, width);
        // Qt measures dashes in pen widths, hence the division by width: with s 2 and sx 0.5 the
        // pen is 3 wide and the dash 10 / 3 widths, which is 10 device pixels.
        pen.setDashPattern({dash, dash});
        // A dash and a gap make 20 canvas units, so progress from 0 to 1 moves the pattern by one
        // whole period and the wrap back to 0 shows no jump.
        pen.setDashOffset((dragSelectionProgress_ * 20 + (pass == 0 ? 0 : 10)) * sx * s / width);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(band);
    }
    // The pen reaches only half its width outside the band; the full width leaves some room to
    // spare.
    return band.adjusted(-width, -width, width, width);
}

} // namespace vtl
